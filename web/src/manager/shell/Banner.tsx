// The first-run strip above the main area: how to open the popup (or, while its hotkey
// is not registered, that it does not work and where to choose another), then a word
// of success once the popup was used, and whether the program starts at login.
import { useEffect } from "react";
import { X } from "lucide-react";
import { fmtHotkey } from "../../core";
import { Button, KeyCombo } from "../../panel";
import type { BannerState } from "./useManagerRoot";

// How long the success line stays once the popup was used.
export const BANNER_DONE_MS = 6_000;

export interface BannerProps {
  state: BannerState;
  hotkey: string | null;
  // False while the hotkey is not registered (another program holds it).
  hotkeyHeld: boolean;
  autostart: boolean | null;
  autostartOffHere: boolean;
  onDismiss(): void;
  onTurnOffAutostart(): void;
  onChooseHotkey(): void;
}

export function Banner({
  state,
  hotkey,
  hotkeyHeld,
  autostart,
  autostartOffHere,
  onDismiss,
  onTurnOffAutostart,
  onChooseHotkey,
}: BannerProps) {
  const offerOff = autostart === true && !autostartOffHere;
  useEffect(() => {
    if (state !== "done" || offerOff) return;
    const timer = setTimeout(onDismiss, BANNER_DONE_MS);
    return () => clearTimeout(timer);
  }, [state, offerOff, onDismiss]);

  if (state === "hidden" || (state === "show" && !hotkey)) return null;
  return (
    <div
      role="status"
      className="flex shrink-0 flex-wrap items-center gap-x-3 gap-y-1 border-b border-border bg-band px-3 py-1.5 text-ui text-foreground"
    >
      {state === "show" && !hotkeyHeld ? (
        <span>
          {"The hotkey "}
          <KeyCombo combo={fmtHotkey(hotkey ?? "")} />
          {" isn't working: another program probably owns it. "}
          <Button variant="outline" size="xs" onClick={onChooseHotkey}>
            Choose another hotkey
          </Button>
        </span>
      ) : state === "show" ? (
        <span>
          {"Press "}
          <KeyCombo combo={fmtHotkey(hotkey ?? "")} />
          {" in any app to open your prompts — try it now"}
        </span>
      ) : (
        <span>✓ That's it — pick a prompt and it pastes right where you were.</span>
      )}
      {offerOff && (
        <span className="flex items-center gap-1.5 text-muted-foreground">
          Vellumo starts at login, so the hotkey still works after a restart.
          <Button variant="outline" size="xs" aria-label="Don't start at login" onClick={onTurnOffAutostart}>
            Don't
          </Button>
        </span>
      )}
      {autostartOffHere && (
        <span className="text-muted-foreground">It won't start at login. Change that under Settings → General.</span>
      )}
      <Button variant="ghost" size="icon-xs" className="ml-auto" title="Dismiss" aria-label="Dismiss" onClick={onDismiss}>
        <X />
      </Button>
    </div>
  );
}
