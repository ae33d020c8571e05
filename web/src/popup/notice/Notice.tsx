// The notice between the list and the footer: an error (an alert), an info line that
// may offer Undo, or a success line. Its whole text is its tooltip.
import { CircleAlert, CircleCheck, Info } from "lucide-react";
import { cn } from "../../panel/cn";
import { Button, KeyCombo } from "../../panel/widgets";

export type NoticeKind = "error" | "info" | "success";

export interface NoticeState {
  text: string;
  kind: NoticeKind;
  // Info only: the notice of a delete that can be taken back ("fresh" until a summon).
  undo?: "fresh" | "kept" | undefined;
  // A failed paste: the prompt is on the clipboard for the user to paste by hand.
  recover?: boolean | undefined;
}

export interface NoticeProps {
  notice: NoticeState;
  // The keys shown beside Undo ("U", "Ctrl+Z"); none while a panel or form is open.
  undoKeys: readonly string[];
  onUndo(): void;
}

export function Notice({ notice, undoKeys, onUndo }: NoticeProps) {
  const Icon = notice.kind === "error" ? CircleAlert : notice.kind === "success" ? CircleCheck : Info;
  return (
    <div
      role={notice.kind === "error" ? "alert" : undefined}
      title={notice.text}
      data-notice={notice.kind}
      data-recover={notice.recover ? "" : undefined}
      className={cn(
        "mx-2 mb-1.5 flex items-start gap-1.5 rounded-md px-2 py-1 text-ui",
        notice.kind === "error" && "bg-destructive/10 text-destructive",
        notice.kind === "info" && "bg-primary/10 text-foreground",
        notice.kind === "success" && "bg-success/10 text-success",
      )}
    >
      <Icon aria-hidden className="mt-0.5 size-3.5 shrink-0" />
      {/* An info or success notice wraps to show its whole text; an error may run to
          three lines, its tooltip holding the rest. */}
      <span className={cn("min-w-0 flex-1 break-words", notice.kind === "error" && "line-clamp-3")}>
        <bdi>{notice.text}</bdi>
      </span>
      {notice.undo && (
        <span className="inline-flex shrink-0 items-center gap-1">
          <Button variant="ghost" size="xs" onMouseDown={(e) => e.preventDefault()} onClick={onUndo}>
            Undo
          </Button>
          {undoKeys.map((k) => (
            <KeyCombo key={k} combo={k} aria-hidden />
          ))}
        </span>
      )}
    </div>
  );
}
