// The global hotkey field: Record, press a combination, Apply. What the window system
// delivers to the page is recorded; the native side registers it through set_hotkey
// (the new combination first, so a refusal leaves the old one working). A key the
// recorder refuses is explained right under the field, where the user is looking
// while pressing keys (a toast in the window's corner goes unseen).
import { useId, useRef, useState, type KeyboardEvent } from "react";
import { fmtHotkey } from "../../core/hotkey";
import { invoke } from "../../panel/bridge";
import { Button, PlaceholderRoom } from "../../panel/widgets";
import { cn } from "../../panel/cn";
import { useManager } from "../store/context";
import { showError, showSuccess } from "../store/toasts";
import { DEFAULT_HOTKEY, isSuperKey, recordKey } from "./recorder";

const RECORDING_PLACEHOLDER = "press a combination… (Esc cancels)";

export function HotkeyRecorder({ describedBy }: { describedBy: string }) {
  const { hotkey, setHotkey } = useManager();
  const [recording, setRecording] = useState(false);
  const [preview, setPreview] = useState("");
  const [recorded, setRecorded] = useState<string | null>(null);
  // Why the last key was refused, until the next recording or a recorded combination.
  const [refusal, setRefusal] = useState<string | null>(null);
  const refusalId = useId();
  const field = useRef<HTMLInputElement>(null);
  // Super's own key went down in the field and has not come up (see RecorderKey).
  const superHeld = useRef(false);

  const stop = () => {
    setRecording(false);
    setPreview("");
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isSuperKey(e.key)) superHeld.current = true;
    if (!recording) return;
    const step = recordKey({
      key: e.key,
      ctrlKey: e.ctrlKey,
      altKey: e.altKey,
      shiftKey: e.shiftKey,
      metaKey: e.metaKey,
      superHeld: superHeld.current,
      isComposing: e.nativeEvent.isComposing || e.keyCode === 229,
    });
    if (step.kind === "ignore") return;
    e.preventDefault();
    e.stopPropagation();
    switch (step.kind) {
      case "cancel":
        setRefusal(null);
        stop();
        field.current?.blur();
        break;
      case "preview":
        setPreview(step.preview);
        break;
      case "recorded":
        setRecorded(step.hotkey);
        setRefusal(null);
        stop();
        field.current?.blur();
        break;
      case "refused":
        setPreview(step.preview);
        setRefusal(step.error);
        break;
    }
  };

  const startRecording = () => {
    setPreview("");
    setRefusal(null);
    setRecording(true);
    field.current?.focus();
  };

  const apply = async () => {
    if (!recorded) return;
    const shown = fmtHotkey(recorded);
    try {
      await invoke("set_hotkey", { hotkey: recorded });
    } catch {
      showError(`Couldn't register ${shown} — another program may own it; try a different combination`);
      return;
    }
    setHotkey(recorded);
    setRecorded(null);
    showSuccess(`Hotkey set to ${shown}`);
  };

  const value = recording ? preview : recorded ? fmtHotkey(recorded) : hotkey ? fmtHotkey(hotkey) : "";
  const status = recording
    ? "Recording a hotkey — press a combination, Escape cancels"
    : recorded
      ? `Recorded ${fmtHotkey(recorded)} — apply or cancel`
      : "";

  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex flex-wrap items-center gap-2">
        {/* As wide as the recording hint where the row holds it, else as the row. */}
        <div className="grid max-w-full grid-cols-[minmax(0,1fr)]">
          <PlaceholderRoom text={RECORDING_PLACEHOLDER} className="px-2.5 font-mono text-ui" />
          <input
            ref={field}
            readOnly
            value={value}
            aria-label="Global hotkey"
            aria-describedby={refusal ? `${refusalId} ${describedBy}` : describedBy}
            placeholder={recording ? RECORDING_PLACEHOLDER : undefined}
            onKeyDown={onKeyDown}
            onKeyUp={(e) => {
              if (isSuperKey(e.key)) superHeld.current = false;
            }}
            onBlur={() => {
              // A release while the field has no focus never reaches it.
              superHeld.current = false;
              stop();
            }}
            className={cn(
              "col-start-1 row-start-1 h-8 w-full min-w-0 rounded-md border border-input bg-background px-2.5 font-mono text-ui text-foreground outline-none placeholder:text-muted-foreground",
              recording && "ring-2 ring-warn",
              !recording && recorded && "ring-2 ring-primary",
            )}
          />
        </div>
        {recorded ? (
          // Apply and Cancel go to the next line together when the row is full.
          <div className="flex gap-2">
            <Button onClick={() => void apply()}>{`Apply ${fmtHotkey(recorded)}`}</Button>
            <Button variant="outline" onClick={() => setRecorded(null)}>
              Cancel
            </Button>
          </div>
        ) : (
          <Button
            variant="outline"
            aria-pressed={recording}
            // Pressing the button would take the focus from the field and stop recording.
            onMouseDown={(e) => e.preventDefault()}
            onClick={startRecording}
          >
            {recording ? "Recording…" : "Record"}
          </Button>
        )}
        {hotkey && hotkey !== DEFAULT_HOTKEY && !recorded && (
          <Button variant="ghost" onClick={() => setRecorded(DEFAULT_HOTKEY)}>
            {`Reset to ${fmtHotkey(DEFAULT_HOTKEY)}`}
          </Button>
        )}
        <span role="status" className="sr-only">
          {status}
        </span>
      </div>
      <p id={refusalId} role="alert" className={cn("text-ui text-destructive", !refusal && "hidden")}>
        {refusal}
      </p>
    </div>
  );
}
