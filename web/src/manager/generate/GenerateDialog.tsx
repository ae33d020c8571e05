// "Generate pack with AI": the instruction for a chat or a coding agent, and the way
// back through the import review. The program talks to no AI itself.
import { Dialog } from "@base-ui/react/dialog";
import { Check, LoaderCircle, X } from "lucide-react";
import type { KeyboardEvent, ReactNode } from "react";
import { Button, Chip, SEGMENT_TRACK_CLASS, segmentClass } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { ImportReview } from "../import/ImportReview";
import type { GenerateState } from "./generateModel";
import { STILL_NOTHING_AFTER_S, elapsedText, stillNothingText, type Mode, type Segment } from "./instruction";
import { useGenerate } from "./useGenerate";

const EXAMPLE_TOPIC = "reviewing pull requests in a TypeScript monorepo";
const CHAT_SERVICES = "ChatGPT, Claude, Gemini";
const SURVEY_HINT =
  "Empty topic: the agent surveys the project it's running in — its docs, git log, build commands, and any slash " +
  "commands or skills the project defines — and writes one pack named after the project, with a group per daily " +
  "practice: orientation, development, debugging, verification, review, documentation, housekeeping.";

const MODES: readonly { id: Mode; label: string }[] = [
  { id: "chat", label: "Chat — copy & paste" },
  { id: "agent", label: "Coding agent — writes the file" },
];

function ModeSwitch({ mode, onChange }: { mode: Mode; onChange(mode: Mode): void }) {
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"].includes(e.key)) return;
    e.preventDefault();
    const next = mode === "chat" ? "agent" : "chat";
    onChange(next);
    e.currentTarget.querySelector<HTMLElement>(`[data-mode="${next}"]`)?.focus();
  };
  return (
    <div role="radiogroup" aria-label="How the AI receives the instruction" className={SEGMENT_TRACK_CLASS} onKeyDown={onKeyDown}>
      {MODES.map((m) => (
        <button
          key={m.id}
          type="button"
          role="radio"
          data-mode={m.id}
          aria-checked={mode === m.id}
          tabIndex={mode === m.id ? 0 : -1}
          onClick={() => onChange(m.id)}
          className={cn(segmentClass(mode === m.id), "flex-1 cursor-pointer px-2")}
        >
          {m.label}
        </button>
      ))}
    </div>
  );
}

function InstructionPreview({ segments }: { segments: readonly Segment[] }) {
  return (
    <section
      aria-label="What the AI gets"
      tabIndex={0}
      className="max-h-40 overflow-y-auto whitespace-pre-wrap break-words rounded-md border border-border bg-background px-2.5 py-2 font-mono text-xs text-muted-foreground outline-none focus-visible:border-focus"
    >
      {segments.map((s, i) =>
        s.kind === "text" ? (
          <span key={i}>{s.text}</span>
        ) : (
          <Chip key={i} size="inline" tone={s.kind === "topic" ? "field" : "builtin"}>
            <bdi dir="auto">{s.text}</bdi>
          </Chip>
        ),
      )}
    </section>
  );
}

function Step(props: { n: number; title: string; done: boolean; active: boolean; last?: boolean; children?: ReactNode }) {
  const { n, title, done, active, last, children } = props;
  return (
    <li className="relative flex gap-3 pb-3" aria-current={active ? "step" : undefined}>
      {!last && <span aria-hidden className="absolute start-[0.6875rem] top-6 bottom-0 w-px bg-border" />}
      <span
        aria-hidden
        className={cn(
          "z-10 flex size-6 shrink-0 items-center justify-center rounded-full border text-xs font-semibold",
          done
            ? "border-primary bg-primary text-primary-foreground"
            : active
              ? "border-primary text-foreground"
              : "border-border text-muted-foreground",
        )}
      >
        {done ? <Check className="size-3.5" /> : n}
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-1.5 pt-0.5">
        <span className={cn("text-ui font-semibold", active ? "text-heading-strong" : "text-muted-foreground")}>
          {title}
          {done && <span className="sr-only"> (done)</span>}
        </span>
        {(active || done) && children}
      </div>
    </li>
  );
}

function Hint({ children }: { children: ReactNode }) {
  return <p className="text-xs text-muted-foreground">{children}</p>;
}

function AgentWatch({ state, onStop, onWatch, onImport }: { state: GenerateState; onStop(): void; onWatch(): void; onImport(): void }) {
  if (state.review !== null) return null;
  if (state.watching) {
    return (
      <>
        <p role="status" className="flex min-w-0 items-center gap-1.5 text-xs text-muted-foreground">
          <LoaderCircle aria-hidden className="size-3.5 shrink-0 animate-spin" />
          <span className="min-w-0 break-all">
            {"Watching "}
            <bdi dir="auto">{state.path}</bdi>
            {` … ${elapsedText(state.elapsed)}`}
          </span>
        </p>
        <div className="flex flex-wrap gap-2">
          <Button variant="outline" size="sm" onClick={onStop}>
            Stop
          </Button>
          <Button variant="outline" size="sm" onClick={onImport}>
            Import from file now
          </Button>
        </div>
        {state.elapsed >= STILL_NOTHING_AFTER_S && <Hint>{stillNothingText(state.elapsed)}</Hint>}
      </>
    );
  }
  return (
    <>
      <p role="status" className="text-xs text-muted-foreground">
        Not watching.
      </p>
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" size="sm" onClick={onWatch}>
          Keep watching
        </Button>
        <Button variant="outline" size="sm" onClick={onImport}>
          Import from file…
        </Button>
      </div>
    </>
  );
}

export function GenerateDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const g = useGenerate(open, onClose);
  const { state, step } = g;
  const chat = state.mode === "chat";
  const topic = state.topic.trim();

  const agentStep1Hint = g.existing
    ? "Creates a scratch copy of this pack; the agent writes new prompts there and your pack changes only when you import."
    : topic !== ""
      ? "Creates a scratch file; the instruction contains its path so the agent writes it directly — no clipboard round-trip."
      : "Creates a scratch file; the agent writes the project's pack into it and you review it on import.";

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && g.close()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Popup
          initialFocus={g.topicRef}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[92vh] w-[min(42rem,94vw)] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 overflow-y-auto rounded-xl border border-border bg-popover p-4 text-popover-foreground shadow-[var(--shadow-pop)] outline-none"
        >
          <Dialog.Close aria-label="Close" render={<Button variant="ghost" size="icon-sm" className="absolute end-2 top-2" />}>
            <X aria-hidden />
          </Dialog.Close>
          <Dialog.Title className="pe-8 text-sm font-semibold text-heading-strong">Generate pack with AI</Dialog.Title>
          <Dialog.Description className="sr-only">
            Generate a prompt pack from a topic, then review each prompt before importing.
          </Dialog.Description>

          <input
            ref={g.topicRef}
            aria-label="Topic"
            dir="auto"
            value={state.topic}
            onChange={(e) => g.setTopic(e.target.value)}
            placeholder={
              chat
                ? `What should the pack be about? e.g. ${EXAMPLE_TOPIC}`
                : "Optional — narrow to one area, or leave empty to survey the whole project"
            }
            className="h-8 w-full rounded-md border border-input bg-background px-2.5 text-ui text-foreground outline-none placeholder:text-muted-foreground focus:border-focus"
          />
          {!chat && topic === "" && <Hint>{SURVEY_HINT}</Hint>}

          <ModeSwitch mode={state.mode} onChange={g.setMode} />

          <div className="flex flex-col gap-1">
            <span className="text-xs font-semibold text-muted-foreground">What the AI gets</span>
            <InstructionPreview segments={g.segments} />
          </div>

          <ol className="flex flex-col">
            {chat ? (
              <>
                <Step n={1} title="Copy the instruction" done={state.copied} active={step === 1}>
                  <div>
                    <Button variant={state.copied ? "outline" : "default"} size="sm" onClick={() => void g.copyChat()}>
                      {state.copied ? "Copy again" : "Copy prompt"}
                    </Button>
                  </div>
                </Step>
                <Step n={2} title="Paste it into any AI chat, then copy its whole reply" done={step === 3} active={step === 2}>
                  <Hint>{`In ${CHAT_SERVICES} or any other chat: paste, wait for the JSON reply, copy it.`}</Hint>
                  <div>
                    <Button variant={state.copied ? "default" : "outline"} size="sm" onClick={() => void g.importClipboard()}>
                      Import reply from clipboard
                    </Button>
                  </div>
                </Step>
              </>
            ) : (
              <>
                <Step n={1} title="Create the pack file & copy instructions" done={state.copied} active={step === 1}>
                  <Hint>{agentStep1Hint}</Hint>
                  <div>
                    <Button variant={state.copied ? "outline" : "default"} size="sm" onClick={() => void g.prepareAgent()}>
                      {state.copied ? "Copy again" : "Create file & copy instructions"}
                    </Button>
                  </div>
                </Step>
                <Step n={2} title="Paste to your agent — the file reloads by itself" done={step === 3} active={step === 2}>
                  <Hint>The agent may ask before writing outside its project; the path in the instruction is the one to allow.</Hint>
                  <AgentWatch
                    state={state}
                    onStop={() => g.watch(false)}
                    onWatch={() => g.watch(true)}
                    onImport={() => void g.importFile()}
                  />
                </Step>
              </>
            )}
            <Step n={3} title="Review & add" done={false} active={step === 3} last>
              {state.review !== null && (
                <ImportReview
                  key={state.review}
                  text={state.review}
                  defaultName={topic === "" ? undefined : topic}
                  onClose={g.reviewClosed}
                  onImported={g.imported}
                />
              )}
            </Step>
          </ol>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
