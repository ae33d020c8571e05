// The AI dialog's state and how each step changes it. Commands and timers live in the
// hook (useGenerate); this holds only the state's rules.
import type { Mode } from "./instruction";

export interface GenerateState {
  mode: Mode;
  topic: string;
  // Step 1 is done: the instruction is on the clipboard.
  copied: boolean;
  // The scratch file created for the agent ("" before step 1).
  path: string;
  watching: boolean;
  // Seconds since watching began, in steps of 2.
  elapsed: number;
  // The text shown in the import review.
  review: string | null;
  // The scratch file's text right after it was created.
  baseline: string | null;
  // A text already reviewed and closed: the watcher leaves it alone.
  lastReviewed: string | null;
}

export type GenerateAction =
  | { type: "reset" }
  | { type: "mode"; mode: Mode }
  | { type: "topic"; topic: string }
  | { type: "chat-copied" }
  | { type: "agent-ready"; path: string; baseline: string | null }
  | { type: "tick" }
  | { type: "watch"; on: boolean }
  | { type: "review"; text: string }
  | { type: "review-closed" };

export const WATCH_STEP_MS = 2_000;

export function initialGenerate(mode: Mode = "chat"): GenerateState {
  return {
    mode,
    topic: "",
    copied: false,
    path: "",
    watching: false,
    elapsed: 0,
    review: null,
    baseline: null,
    lastReviewed: null,
  };
}

export function generateReducer(state: GenerateState, action: GenerateAction): GenerateState {
  switch (action.type) {
    case "reset":
      return initialGenerate(state.mode);
    case "mode":
      return { ...state, mode: action.mode, copied: false, watching: false, review: null };
    case "topic":
      // A new topic needs a new instruction, unless the review is on screen.
      return state.review !== null
        ? { ...state, topic: action.topic }
        : { ...state, topic: action.topic, copied: false, watching: false };
    case "chat-copied":
      return { ...state, copied: true };
    case "agent-ready": {
      const fresh = action.path !== state.path;
      return {
        ...state,
        path: action.path,
        baseline: fresh ? action.baseline : state.baseline,
        lastReviewed: fresh ? null : state.lastReviewed,
        copied: true,
        watching: true,
        elapsed: 0,
      };
    }
    case "tick":
      return state.watching ? { ...state, elapsed: state.elapsed + WATCH_STEP_MS / 1000 } : state;
    case "watch":
      return action.on ? { ...state, watching: true, elapsed: 0 } : { ...state, watching: false };
    case "review":
      return { ...state, review: action.text, watching: false };
    case "review-closed":
      return state.mode === "agent"
        ? { ...state, lastReviewed: state.review, review: null, watching: true, elapsed: 0 }
        : { ...state, review: null };
  }
}

// Which of the three steps is the active one (1-3).
export function activeStep(state: GenerateState): 1 | 2 | 3 {
  if (state.review !== null) return 3;
  return state.copied ? 2 : 1;
}
