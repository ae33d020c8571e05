// A test-only page that draws every widget of the kit in the current appearance, so
// the browser tests can read the tokens and fonts and a person can look at the look.
// Its own layout uses inline styles: the pages' style sheet leaves this folder out.
import { useState, useSyncExternalStore, type CSSProperties, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { Menu } from "@base-ui/react/menu";
import { Search } from "lucide-react";
import { Toaster, toast } from "sonner";
import {
  AsksBadge,
  Button,
  CHEVRON_BOX_CLASS,
  Chip,
  ClearButton,
  ClipboardBadges,
  CountText,
  FOCUS_HOVER_CLASS,
  FOOTER_BAR_CLASS,
  FoldChevron,
  Kbd,
  KeyCap,
  KeyCombo,
  MENU_ITEM_CLASS,
  MatchTitle,
  POPOVER_CLASS,
  PREVIEW_BLOCK_CLASS,
  PackSwatch,
  Panel,
  PanelBody,
  PinMark,
  RowLabel,
  SEGMENT_TRACK_CLASS,
  Select,
  TREE_FOCUS_CLASS,
  TREE_ROW_CLASS,
  TREE_SELECT_CLASS,
  TagChip,
  TagChips,
  TemplatePreview,
  TreeLevel,
  TreeList,
  TreeSection,
  inputVariants,
  rowStateClass,
  searchBoxClass,
  segmentClass,
  treeHeadClass,
} from "../../../src/panel/widgets";
import { CODE_FONTS, UI_FONTS, applyTheme } from "../../../src/panel/appearance";
import { cn } from "../../../src/panel/cn";
import "./gallery.css";

declare global {
  interface Window {
    // Applies the appearance in local storage and redraws the caption, at once.
    __gallery?: { apply: () => void };
  }
}

const row: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "0.5rem" };
const column: CSSProperties = { display: "flex", flexDirection: "column", gap: "0.5rem" };

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section style={{ ...column, marginBottom: "1.25rem" }}>
      <h2 className="section-label">{title}</h2>
      {children}
    </section>
  );
}

const VARIANTS = ["default", "outline", "secondary", "ghost", "destructive", "link"] as const;
const SIZES = ["xs", "sm", "default", "compact", "lg", "xl"] as const;
const TONES = ["neutral", "muted", "builtin", "field", "config", "bad", "warn", "primary"] as const;

// Text that needs more than the Latin subsets, so every face has something to draw.
const SAMPLE = "Prompt vocabulary 0123 — Ελληνικά Кириллица tiếng Việt";

// What the root element shows now; only the parts that print it redraw on a change.
const appearance = {
  version: 0,
  listeners: new Set<() => void>(),
  subscribe(listener: () => void) {
    appearance.listeners.add(listener);
    return () => void appearance.listeners.delete(listener);
  },
  apply() {
    applyTheme();
    appearance.version += 1;
    flushSync(() => appearance.listeners.forEach((listener) => listener()));
  },
};

function useAppearance(): { palette: string; dark: boolean; fontSize: string } {
  useSyncExternalStore(appearance.subscribe, () => appearance.version);
  const root = document.documentElement;
  return { palette: root.getAttribute("data-theme") ?? "", dark: root.classList.contains("dark"), fontSize: root.style.fontSize };
}

function Caption() {
  const { palette, dark, fontSize } = useAppearance();
  return (
    <p className="section-title" data-probe="caption">
      {palette} · {dark ? "dark" : "light"} · {fontSize}
    </p>
  );
}

function ThemedToaster() {
  return <Toaster position="bottom-right" theme={useAppearance().dark ? "dark" : "light"} />;
}

function Gallery() {
  const [segment, setSegment] = useState("system");

  return (
    <div style={{ display: "grid", gridTemplateColumns: "minmax(0, 1fr) minmax(0, 1fr)", gap: "2rem", padding: "1.5rem" }}>
      <div>
        <Caption />
        <Section title="Buttons">
          <div style={row}>
            {VARIANTS.map((v) => (
              <Button key={v} variant={v}>
                {v}
              </Button>
            ))}
            <Button disabled>disabled</Button>
          </div>
          <div style={row}>
            {SIZES.map((s) => (
              <Button key={s} variant="outline" size={s}>
                <Search />
                {s}
              </Button>
            ))}
            {(["icon-xs", "icon-sm", "icon", "icon-lg"] as const).map((s) => (
              <Button key={s} variant="ghost" size={s} aria-label={s}>
                <Search />
              </Button>
            ))}
            <Button variant="outline" className="sidebar-new">
              New
            </Button>
          </div>
          <div style={{ ...row, minHeight: "7rem", alignItems: "flex-start" }}>
            <Menu.Root defaultOpen modal={false}>
              <Menu.Trigger render={<Button variant="outline" />}>Pack menu</Menu.Trigger>
              <Menu.Portal>
                <Menu.Positioner side="right" sideOffset={6} align="start">
                  <Menu.Popup className={cn(POPOVER_CLASS, "min-w-40")}>
                    <Menu.Item className={cn(MENU_ITEM_CLASS, FOCUS_HOVER_CLASS)}>
                      <PackSwatch color="blue" /> Rename
                    </Menu.Item>
                    <Menu.Item className={cn(MENU_ITEM_CLASS, FOCUS_HOVER_CLASS)}>
                      Export <KeyCombo combo="Ctrl+E" className="ml-auto" />
                    </Menu.Item>
                    <Menu.Item disabled className={cn(MENU_ITEM_CLASS, FOCUS_HOVER_CLASS)}>
                      Delete (locked)
                    </Menu.Item>
                  </Menu.Popup>
                </Menu.Positioner>
              </Menu.Portal>
            </Menu.Root>
          </div>
        </Section>

        <Section title="Keys">
          <div style={row}>
            <Kbd>Esc</Kbd>
            <KeyCap>↵</KeyCap>
            <KeyCombo combo="Ctrl+N" />
            <KeyCombo combo="Ctrl ↵" />
            <KeyCombo combo="Ctrl+Alt+V" />
          </div>
        </Section>

        <Section title="Chips">
          <div style={row}>
            {TONES.map((t) => (
              <Chip key={t} tone={t} data-probe={t === "neutral" ? "chip" : undefined}>
                {t}
              </Chip>
            ))}
          </div>
          <div style={row}>
            {TONES.map((t) => (
              <Chip key={t} tone={t} size="md" onRemove={() => {}}>
                {t}
              </Chip>
            ))}
            <Chip add size="md" onClick={() => {}}>
              Add tag
            </Chip>
          </div>
          <div style={row}>
            <span data-probe="tag-tint">
              <TagChip tag="review" />
            </span>
            <TagChip tag="debug" active onClick={() => {}} />
            <TagChip tag="refactor" size="md" onRemove={() => {}} />
            <TagChip tag="a-rather-long-tag-name" rowTarget />
            <TagChips tags={["plan", "test", "meta", "general"]} max={2} activeTags={["meta"]} onTag={() => {}} />
          </div>
        </Section>

        <Section title="Badges and matches">
          <div style={row}>
            <AsksBadge inputs={["topic", "tone"]} />
            <CountText>12</CountText>
            <ClipboardBadges clipboard={"line one\nline two\u200B\nline three"} />
            <span style={{ width: "12rem", display: "flex" }}>
              <MatchTitle title="Review the pull request" indices={[0, 1, 2, 11, 12, 13, 14]} />
            </span>
          </div>
        </Section>

        <Section title="Template preview">
          <div className={PREVIEW_BLOCK_CLASS}>
            <TemplatePreview
              text={"Summarise {clipboard} for {audience} in a {{tone}} voice.\nAsk about {topic}, {{length}}, {Bad} on {date}."}
              clipboard={"First line of the clipboard\n\n  middle\nmore\nLast line\u202E"}
              configValues={{ tone: "friendly but precise, with short sentences and no jargon at all" }}
              fieldValues={{ topic: "release notes" }}
            />
          </div>
          <div className={PREVIEW_BLOCK_CLASS}>
            <TemplatePreview text="Translate {clipboard} now" clipboard={null} />
          </div>
        </Section>
      </div>

      <div>
        <Section title="Tree">
          <Panel className="p-2" style={{ width: "18rem" }}>
            <TreeList>
              <TreeSection>
                <div className={treeHeadClass("pack")}>
                  <span className={CHEVRON_BOX_CLASS}>
                    <FoldChevron open />
                  </span>
                  <PackSwatch color="green" />
                  <RowLabel>Code review</RowLabel>
                  <CountText>4</CountText>
                </div>
                <TreeLevel level="pack">
                  <div className={cn(TREE_ROW_CLASS, TREE_SELECT_CLASS, TREE_FOCUS_CLASS)} aria-selected="true" role="treeitem" tabIndex={0}>
                    <RowLabel>Explain this diff</RowLabel>
                    <PinMark />
                  </div>
                  <div className={cn(TREE_ROW_CLASS, TREE_SELECT_CLASS, TREE_FOCUS_CLASS)} aria-selected="false" role="treeitem" tabIndex={-1}>
                    <RowLabel>Find the bug</RowLabel>
                  </div>
                  <div className={treeHeadClass("group")}>
                    <span className={CHEVRON_BOX_CLASS}>
                      <FoldChevron open={false} />
                    </span>
                    <RowLabel>Follow-ups</RowLabel>
                    <CountText>2</CountText>
                  </div>
                  <TreeLevel level="group">
                    <div className={cn(TREE_ROW_CLASS, TREE_SELECT_CLASS)} aria-selected="false" role="treeitem">
                      <RowLabel>Write the tests</RowLabel>
                    </div>
                  </TreeLevel>
                </TreeLevel>
              </TreeSection>
            </TreeList>
          </Panel>
          <div style={{ ...column, width: "18rem" }} className="bg-sidebar p-1">
            <div className={cn("flex items-center gap-2 rounded-md px-2 py-1 text-ui", rowStateClass(true))}>
              Selected popup row <KeyCombo combo="Ctrl+1" className="ml-auto" />
            </div>
            <div className={cn("flex items-center gap-2 rounded-md px-2 py-1 text-ui", rowStateClass(false))}>
              Another row <KeyCombo combo="Ctrl+2" className="ml-auto" />
            </div>
          </div>
        </Section>

        <Section title="Inputs">
          <div className={searchBoxClass("w-72")} data-probe="search">
            <Search className="size-4 text-muted-foreground" />
            <input className="min-w-0 flex-1 bg-transparent outline-none" placeholder="Search prompts" defaultValue="#review" />
            <ClearButton label="Clear the search" title="Clear" />
          </div>
          <input className={cn(inputVariants({ size: "sm" }), "w-72")} placeholder="Pack name" />
          <div style={{ width: "18rem" }}>
            <Select defaultValue="clay" aria-label="Theme">
              <option value="instrument">Instrument (default)</option>
              <option value="clay">Clay</option>
            </Select>
          </div>
          <div className={SEGMENT_TRACK_CLASS} style={{ width: "18rem" }}>
            {["System", "Light", "Dark"].map((label) => (
              <button
                key={label}
                type="button"
                className={cn(segmentClass(segment === label.toLowerCase()), "flex-1")}
                onClick={() => setSegment(label.toLowerCase())}
              >
                {label}
              </button>
            ))}
          </div>
        </Section>

        <Section title="Panels">
          <Panel style={{ width: "18rem" }}>
            <div className="name-label px-3 py-2">Panel head</div>
            <PanelBody className="p-3 text-ui">Panel body with its own ground.</PanelBody>
          </Panel>
          <div className="module shadow-[var(--shadow-card)]" style={{ width: "18rem" }}>
            <div className="section-title">A module card</div>
            <p className="text-ui text-muted-foreground">
              With a <a className="text-link underline">link</a> and <span className="text-success">success</span>,{" "}
              <span className="text-warn">warning</span> and <span className="text-destructive">danger</span>.
            </p>
          </div>
          <div className={cn(FOOTER_BAR_CLASS, "bg-sidebar")} style={{ width: "18rem" }}>
            <KeyCombo combo="↵" /> paste <KeyCombo combo="Ctrl ↵" /> copy <KeyCombo combo="Esc" /> close
          </div>
        </Section>

        <Section title="Fonts">
          {[...UI_FONTS, ...CODE_FONTS].map((font) => (
            <div key={font.id} style={{ fontFamily: font.stack }} className="text-ui">
              <span className="name-label">{font.label}: </span>
              {SAMPLE}
            </div>
          ))}
        </Section>
      </div>
      <ThemedToaster />
    </div>
  );
}

applyTheme();
window.__gallery = { apply: appearance.apply };
const mount = document.getElementById("root");
if (mount) {
  flushSync(() => createRoot(mount).render(<Gallery />));
  toast("Saved the prompt", { duration: Number.POSITIVE_INFINITY });
}
