// Every locale-dependent object of the page core is built here, from one optional
// locale: absent means the page environment's own language, and tests pass a locale
// so that their expectations do not depend on the machine they run on. Objects are
// built once per locale and kept, since the search sorts on every keystroke.

type Kind = "title" | "name" | "date" | "time" | "number";
const made = new Map<string, Intl.Collator | Intl.DateTimeFormat | Intl.NumberFormat>();

// A locale tag the environment cannot read falls back to its own language rather than
// making a core function fail.
function once<T extends Intl.Collator | Intl.DateTimeFormat | Intl.NumberFormat>(
  kind: Kind,
  locale: string | undefined,
  build: (locale: string | undefined) => T,
): T {
  const key = `${kind}\u0000${locale ?? ""}`;
  let found = made.get(key);
  if (!found) {
    try {
      found = build(locale);
    } catch {
      found = build(undefined);
    }
    made.set(key, found);
  }
  return found as T;
}

// Prompt titles: the user's collation at its default strength (base letters, then
// accents, then case) with digit runs compared by value, so "Step 9" sorts before "Step 10".
export function titleCollator(locale?: string): Intl.Collator {
  return once("title", locale, (l) => new Intl.Collator(l, { numeric: true }));
}

// Pack and group names: the same collation without numeric digit runs.
export function nameCollator(locale?: string): Intl.Collator {
  return once("name", locale, (l) => new Intl.Collator(l));
}

// The locale's numeric date (day, month and year as numbers, in its order).
export function dateFormat(locale?: string): Intl.DateTimeFormat {
  return once("date", locale, (l) => new Intl.DateTimeFormat(l, { year: "numeric", month: "numeric", day: "numeric" }));
}

// Hour and minute, two digits each, in the locale's 12- or 24-hour convention.
export function timeFormat(locale?: string): Intl.DateTimeFormat {
  return once("time", locale, (l) => new Intl.DateTimeFormat(l, { hour: "2-digit", minute: "2-digit" }));
}

export function numberFormat(locale?: string): Intl.NumberFormat {
  return once("number", locale, (l) => new Intl.NumberFormat(l));
}
