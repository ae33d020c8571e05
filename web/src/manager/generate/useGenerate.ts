// The AI dialog's state and its talk with the native side: copying the instruction,
// reading the clipboard, creating and watching the agent's scratch file.
import { useCallback, useEffect, useReducer, useRef } from "react";
import { agentFileReady } from "../../core/packImport";
import { invoke } from "../../panel/bridge";
import { useManager } from "../store/context";
import { errorText } from "../store/library";
import { showAction, showError, showSuccess } from "../store/toasts";
import { WATCH_STEP_MS, activeStep, generateReducer, initialGenerate } from "./generateModel";
import { agentInstruction, agentTarget, chatInstruction, joinSegments, tagsList, type Mode } from "./instruction";

export function useGenerate(open: boolean, onClose: () => void) {
  const { allTags, packNames } = useManager();
  const [state, dispatch] = useReducer(generateReducer, undefined, () => initialGenerate());
  const topicRef = useRef<HTMLInputElement | null>(null);
  const busy = useRef(false);

  // Opening starts afresh (the mode stays as last chosen).
  useEffect(() => {
    if (open) dispatch({ type: "reset" });
  }, [open]);

  const tags = tagsList(allTags);
  const names = packNames();
  const target = agentTarget(state.topic, names);
  const segments =
    state.mode === "chat" ? chatInstruction(state.topic, tags) : agentInstruction({ ...target, path: state.path }, tags);

  // The watcher: every 2 s the file is read; a text already reviewed is left alone.
  const lastReviewed = useRef(state.lastReviewed);
  lastReviewed.current = state.lastReviewed;
  const polling = open && state.watching && state.path !== "" && state.baseline !== null && state.review === null;
  useEffect(() => {
    if (!polling) return;
    const path = state.path;
    const baseline = state.baseline ?? "";
    let live = true;
    const timer = setInterval(() => {
      dispatch({ type: "tick" });
      invoke<string>("read_pack_file", { path }).then(
        (text) => {
          if (!live || text === lastReviewed.current || !agentFileReady(text, baseline)) return;
          live = false;
          dispatch({ type: "review", text });
          showSuccess("The agent wrote the pack — review it below");
        },
        () => {}, // the next tick tries again
      );
    }, WATCH_STEP_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [polling, state.path, state.baseline]);

  const setMode = useCallback((mode: Mode) => dispatch({ type: "mode", mode }), []);
  const setTopic = useCallback((topic: string) => dispatch({ type: "topic", topic }), []);

  const copyChat = async () => {
    if (state.topic.trim() === "") {
      showError("Describe a topic first");
      topicRef.current?.focus();
      return;
    }
    try {
      await invoke("set_clipboard_text", { text: joinSegments(segments) });
    } catch (error) {
      showError(`Couldn't copy the instruction: ${errorText(error)}`);
      return;
    }
    dispatch({ type: "chat-copied" });
    showSuccess("Copied — paste it into your AI chat");
  };

  const importClipboard = async () => {
    try {
      const text = await invoke<string>("get_clipboard_text");
      dispatch({ type: "review", text: text ?? "" });
    } catch (error) {
      showError(`Couldn't read the clipboard: ${errorText(error)}`);
    }
  };

  const prepareAgent = async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      let path = state.path;
      let baseline = state.baseline;
      if (path === "") {
        path = await invoke<string>("create_generated_file", { name: target.name === "" ? null : target.name });
        baseline = await invoke<string>("read_pack_file", { path });
      }
      await invoke("set_clipboard_text", { text: joinSegments(agentInstruction({ ...target, path }, tags)) });
      dispatch({ type: "agent-ready", path, baseline });
      showSuccess("Instructions copied — paste them to your agent");
    } catch (error) {
      showError(`Couldn't prepare the pack file: ${errorText(error)}`);
    } finally {
      busy.current = false;
    }
  };

  const importFile = async () => {
    try {
      const text = await invoke<string>("read_pack_file", { path: state.path });
      dispatch({ type: "review", text });
    } catch (error) {
      showError(`Couldn't read the pack file: ${errorText(error)}`);
    }
  };

  const watch = useCallback((on: boolean) => dispatch({ type: "watch", on }), []);
  const reviewClosed = useCallback(() => dispatch({ type: "review-closed" }), []);

  const imported = useCallback(() => {
    dispatch({ type: "reset" });
    onClose();
  }, [onClose]);

  // Escape, the close button or the overlay: the scratch file stays, and the user is
  // told where it is.
  const close = () => {
    const path = state.path;
    if (path !== "") {
      showAction(
        `The agent's file stays. To bring it in later: Settings → Backup and import → Import… → From file…, then pick ${path}`,
        "Show file",
        () => {
          invoke("show_in_folder", { path }).catch((error: unknown) =>
            showError(`Couldn't open the folder: ${errorText(error)}`),
          );
        },
      );
    }
    dispatch({ type: "reset" });
    onClose();
  };

  return {
    state,
    step: activeStep(state),
    segments,
    existing: target.existing,
    topicRef,
    setMode,
    setTopic,
    copyChat,
    importClipboard,
    prepareAgent,
    importFile,
    watch,
    reviewClosed,
    imported,
    close,
  };
}
