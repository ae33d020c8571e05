// The settings page: General, Appearance, Packs, Backup and import, and About, each a
// card in one scrolling column.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useLibraryActions } from "../actions/useLibraryActions";
import { ImportReview } from "../import/ImportReview";
import { useManager } from "../store/context";
import { About } from "./About";
import { Appearance, Row } from "./Appearance";
import { Backup } from "./Backup";
import { HotkeyRecorder } from "./HotkeyRecorder";
import { PacksSection, report } from "./PacksSection";

const HOTKEY_HELP =
  "Click Record, press a combination, then Apply (Esc cancels). The default is Ctrl+Alt+V. Vellumo takes the combination from every other program while it runs: Ctrl+Alt+V is how Czech, Slovak, Hungarian, Croatian and Slovenian layouts type @ (AltGr+V) and Introduce Variable in JetBrains IDEs, and Ctrl+Shift+V is paste in most Linux terminals.";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="module @container/settings flex w-full max-w-[40rem] flex-col gap-3">
      <h2 className="section-title">{title}</h2>
      {children}
    </section>
  );
}

export function SettingsPage() {
  const ctx = useManager();
  const actions = useLibraryActions("settings");
  const [reviewText, setReviewText] = useState<string | null>(null);
  // Every new text opens a fresh review.
  const [reviewSerial, setReviewSerial] = useState(0);
  const reviewRef = useRef<HTMLDivElement>(null);
  const helpId = useId();
  const { readAutostart } = ctx;

  useEffect(() => {
    void readAutostart();
    // Read once each time the page is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const review = (text: string) => {
    setReviewText(text);
    setReviewSerial((n) => n + 1);
    requestAnimationFrame(() => reviewRef.current?.scrollIntoView({ block: "nearest" }));
  };

  const setAutostart = (on: boolean) =>
    void report(() => ctx.setAutostart(on), on ? "Autostart enabled" : "Autostart disabled", (e) => e);

  return (
    <div className="min-h-0 flex-1 overflow-y-auto">
      <div className="flex flex-col items-center gap-4 p-5">
        <Section title="General">
          <Row label="Global hotkey">
            <HotkeyRecorder describedBy={helpId} />
          </Row>
          <Row label="Startup">
            <label className="flex w-fit cursor-pointer items-center gap-2 text-ui text-foreground">
              <input
                type="checkbox"
                checked={ctx.autostart === true}
                onChange={(e) => setAutostart(e.target.checked)}
                className="size-3.5 accent-primary"
              />
              Start at login
            </label>
          </Row>
          <p id={helpId} className="text-xs text-muted-foreground">
            {HOTKEY_HELP}
          </p>
        </Section>
        <Section title="Appearance">
          <Appearance />
        </Section>
        <Section title="Packs">
          <PacksSection
            actions={actions}
            onReview={review}
            review={
              reviewText !== null && (
                <div ref={reviewRef}>
                  <ImportReview key={reviewSerial} text={reviewText} onClose={() => setReviewText(null)} />
                </div>
              )
            }
          />
        </Section>
        <Section title="Backup and import">
          <Backup onReview={review} />
        </Section>
        <Section title="About">
          <About />
        </Section>
      </div>
      {actions.element}
    </div>
  );
}
