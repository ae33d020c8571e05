// The intent the manager window was opened with, which the native host writes into
// the global __VELLUMO_OPENING__ before the page's scripts run: a prompt to edit, or
// the offer of a waiting update. Read once at start; later requests come as events.

export interface Opening {
  edit: string | null;
  offer: boolean;
}

declare global {
  // eslint-disable-next-line no-var
  var __VELLUMO_OPENING__: unknown;
}

export function readOpening(value: unknown = globalThis.__VELLUMO_OPENING__): Opening {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return { edit: null, offer: false };
  const o = value as { edit?: unknown; offer?: unknown };
  return { edit: typeof o.edit === "string" ? o.edit : null, offer: o.offer === true };
}
