import type { ComponentProps } from "react";
import { cn } from "../cn";

export interface PanelProps extends ComponentProps<"div"> {
  open?: boolean | undefined;
}

// A framed panel while open; a closed panel draws no frame, only its head.
export function Panel({ open = true, className, ...props }: PanelProps) {
  return (
    <div className={cn(open && "rounded-md border border-panel-edge bg-panel-head", className)} {...props} />
  );
}

export function PanelBody({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("rounded-b-[calc(var(--radius)-1px)] bg-panel-body", className)} {...props} />;
}
