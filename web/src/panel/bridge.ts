// The pages' only door to the native side: named commands and named events.
// Under the window shell the door is the global __VELLUMO_IPC__, which the shell's
// user script (src/shell/gtk/page_bridge.js) publishes before any page script runs;
// a page test may publish a stand-in of the same shape.

/** Stops an event listener; calling it again does nothing. */
export type Unlisten = () => void;

/** The shape of the global the window shell publishes. */
export interface NativeBridge {
  invoke(name: string, args?: unknown, options?: { text?: boolean; argsText?: readonly string[] }): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Unlisten;
}

declare global {
  // eslint-disable-next-line no-var
  var __VELLUMO_IPC__: NativeBridge | undefined;
}

/** The rejection of every call made where no native side is reachable. */
export const NO_NATIVE_SIDE = "the native side is not reachable from this page";

const native = (): NativeBridge | undefined => globalThis.__VELLUMO_IPC__;

// The one call into the bridge, or the refusal where there is none.
function call(name: string, args: Record<string, unknown>, options?: Parameters<NativeBridge["invoke"]>[2]): Promise<unknown> {
  const bridge = native();
  if (!bridge) return Promise.reject(NO_NATIVE_SIDE);
  return options ? bridge.invoke(name, args, options) : bridge.invoke(name, args);
}

/**
 * Calls a command by name. Resolves once with its reply; rejects once with its
 * error value, which is the command's sentence (a string) or, for save_snippets,
 * a structured refusal object.
 */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return call(name, args) as Promise<T>;
}

/**
 * Calls a command whose arguments the caller has written as JSON already: `argsText`
 * is a list of texts whose concatenation is exactly `JSON.stringify(args)`, which the
 * bridge sends instead of writing `args` again. Otherwise as `invoke`.
 */
export function invokeWritten<T = unknown>(name: string, args: Record<string, unknown>, argsText: readonly string[]): Promise<T> {
  return call(name, args, { argsText }) as Promise<T>;
}

/**
 * Calls a command whose reply the caller reads itself: resolves once with the reply's
 * JSON text, as the native side wrote it; rejects as `invoke` does.
 */
export function invokeText(name: string, args: Record<string, unknown> = {}): Promise<string> {
  return call(name, args, { text: true }) as Promise<string>;
}

/** Calls `callback` with the payload of every `event` until the returned function is called. */
export function listen<T = unknown>(event: string, callback: (payload: T) => void): Unlisten {
  const bridge = native();
  if (!bridge) return () => {};
  return bridge.listen(event, callback as (payload: unknown) => void);
}
