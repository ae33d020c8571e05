// Containers of the pack and group trees. Rows and group headers are indented by
// `--tree-indent`, which each level sets for its children.
import type { ComponentProps } from "react";
import { cn } from "../cn";

export function TreeSection({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("mb-0.5", className)} {...props} />;
}

export function TreeList({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("flex flex-col gap-0.5", className)} {...props} />;
}

export interface TreeLevelProps extends ComponentProps<"div"> {
  level: "pack" | "group";
}

export function TreeLevel({ level, className, ...props }: TreeLevelProps) {
  return (
    <div
      className={cn(
        "flex flex-col gap-0.5",
        level === "pack" ? "pt-0.5 [--tree-indent:1.0625rem]" : "[--tree-indent:2.125rem]",
        className,
      )}
      {...props}
    />
  );
}
