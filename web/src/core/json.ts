// A strict JSON reader (RFC 8259) that says where a text stops being JSON. The browser's
// own reader reports that place in a form of its own, or not at all (WebKit), and the
// import diagnosis shows it to the user. Nesting is walked with an explicit stack, so a
// deeply nested paste cannot exhaust the call stack; a key given twice keeps its last
// value, and "__proto__" is an ordinary key.

export class JsonSyntaxError extends Error {
  // Offset, from 0 in UTF-16 code units, of the character where the text became invalid
  // (the text's length when it ended too early).
  readonly offset: number;
  constructor(message: string, offset: number) {
    super(message);
    this.name = "JsonSyntaxError";
    this.offset = offset;
  }
}

type Frame = { array: unknown[] } | { object: Record<string, unknown>; key: string };

const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
const ESCAPES: Readonly<Record<string, string>> = { '"': '"', "\\": "\\", "/": "/", b: "\b", f: "\f", n: "\n", r: "\r", t: "\t" };
const HEX4 = /^[0-9a-fA-F]{4}$/;

function setMember(object: Record<string, unknown>, key: string, value: unknown): void {
  if (key === "__proto__") Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
  else object[key] = value;
}

export function readJson(src: string): unknown {
  let i = 0;
  const fail = (at: number): never => {
    throw new JsonSyntaxError(at >= src.length ? "unexpected end of JSON input" : `unexpected character at position ${at}`, at);
  };
  const skipWs = (): void => {
    while (i < src.length) {
      const c = src.charCodeAt(i);
      if (c !== 0x20 && c !== 0x09 && c !== 0x0a && c !== 0x0d) break;
      i++;
    }
  };
  const expect = (ch: string): void => {
    if (src[i] !== ch) fail(i);
    i++;
  };
  const readString = (): string => {
    i++; // the opening quote
    let out = "";
    let run = i;
    for (;;) {
      if (i >= src.length) fail(i);
      const c = src.charCodeAt(i);
      if (c === 0x22) {
        out += src.slice(run, i);
        i++;
        return out;
      }
      if (c < 0x20) fail(i);
      if (c !== 0x5c) {
        i++;
        continue;
      }
      out += src.slice(run, i);
      const e = src[i + 1];
      if (e === undefined) fail(i + 1);
      if (e === "u") {
        const hex = src.slice(i + 2, i + 6);
        if (!HEX4.test(hex)) {
          // Point at the first character that is not a hexadecimal digit.
          let k = 0;
          while (k < hex.length && /[0-9a-fA-F]/.test(hex[k]!)) k++;
          fail(i + 2 + k);
        }
        out += String.fromCharCode(Number.parseInt(hex, 16));
        i += 6;
      } else if (Object.hasOwn(ESCAPES, e!)) {
        out += ESCAPES[e!];
        i += 2;
      } else {
        fail(i + 1);
      }
      run = i;
    }
  };
  const readKey = (): string => {
    skipWs();
    if (src[i] !== '"') fail(i);
    const key = readString();
    skipWs();
    expect(":");
    return key;
  };
  const readWord = (word: string): void => {
    for (let k = 0; k < word.length; k++) if (src[i + k] !== word[k]) fail(i + k);
    i += word.length;
  };

  const stack: Frame[] = [];
  for (;;) {
    // A value starts here.
    skipWs();
    let value: unknown;
    const c = src[i];
    if (c === "{") {
      i++;
      skipWs();
      if (src[i] === "}") {
        i++;
        value = {};
      } else {
        stack.push({ object: {}, key: readKey() });
        continue;
      }
    } else if (c === "[") {
      i++;
      skipWs();
      if (src[i] === "]") {
        i++;
        value = [];
      } else {
        stack.push({ array: [] });
        continue;
      }
    } else if (c === '"') {
      value = readString();
    } else if (c === "t") {
      readWord("true");
      value = true;
    } else if (c === "f") {
      readWord("false");
      value = false;
    } else if (c === "n") {
      readWord("null");
      value = null;
    } else {
      NUMBER.lastIndex = i;
      const m = NUMBER.exec(src);
      if (!m) fail(c === "-" ? i + 1 : i);
      value = Number(m![0]);
      i += m![0].length;
    }
    // The value is complete: hand it to the containers it closes.
    for (;;) {
      const top = stack[stack.length - 1];
      skipWs();
      if (!top) {
        if (i !== src.length) fail(i);
        return value;
      }
      if ("array" in top) {
        top.array.push(value);
        if (src[i] === ",") {
          i++;
          break;
        }
        expect("]");
        value = top.array;
      } else {
        setMember(top.object, top.key, value);
        if (src[i] === ",") {
          i++;
          top.key = readKey();
          break;
        }
        expect("}");
        value = top.object;
      }
      stack.pop();
    }
  }
}

// Whether two values read from JSON hold the same data: the same scalars, arrays of the
// same values in order, and objects with the same members in any order. Recursive: meant
// for records as the native side sends them, not for pasted text of any depth.
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let count = 0;
  for (const key in x) {
    if (!Object.hasOwn(x, key)) continue;
    if (!Object.hasOwn(y, key) || !sameJson(x[key], y[key])) return false;
    count++;
  }
  for (const key in y) if (Object.hasOwn(y, key)) count--;
  return count === 0;
}
