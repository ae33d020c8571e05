import { Fragment } from "react";
import { highlightSegments } from "../../core/match";
import { MATCH_CLASS } from "./looks";

export interface MatchTextProps {
  text: string;
  indices?: readonly number[] | null | undefined;
}

// The text with the characters at `indices` underlined as search hits.
export function MatchText({ text, indices }: MatchTextProps) {
  if (!indices || indices.length === 0) return <>{text}</>;
  return (
    <>
      {highlightSegments(text, indices).map((seg, i) =>
        seg.hit ? (
          <span key={i} className={MATCH_CLASS} data-match="">
            {seg.text}
          </span>
        ) : (
          <Fragment key={i}>{seg.text}</Fragment>
        ),
      )}
    </>
  );
}

export interface MatchTitleProps {
  title: string;
  indices?: readonly number[] | null | undefined;
}

export function MatchTitle({ title, indices }: MatchTitleProps) {
  return (
    <bdi className="block min-w-0 truncate">
      <MatchText text={title} indices={indices} />
    </bdi>
  );
}
