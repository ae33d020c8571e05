import { expect, test } from "vitest";
import { placeCard, type Anchor, type CardRoom } from "./place";

const room = (o: Partial<CardRoom> = {}): CardRoom => ({
  windowWidth: 480, windowHeight: 520, listTop: 80, listBottom: 480, measured: 100, ...o,
});
const hoverAt = (y: number, x = 100): Anchor => ({ x, y: y + 4, above: y - 32, keyboard: false });

test.each<[string, Anchor, CardRoom, { left: number; top: number; width: number; maxHeight: number }]>([
  ["below the row when it fits", hoverAt(120), room(), { left: 100, top: 124, width: 320, maxHeight: 220 }],
  ["pushed left to stay in the window", hoverAt(120, 400), room(), { left: 152, top: 124, width: 320, maxHeight: 220 }],
  ["narrow window: the width shrinks", hoverAt(120, 0), room({ windowWidth: 200 }), { left: 8, top: 124, width: 184, maxHeight: 220 }],
  ["above the row near the bottom", hoverAt(440), room(), { left: 100, top: 308, width: 320, maxHeight: 220 }],
  ["unmeasured cards count as 220 tall", hoverAt(300), room({ measured: null }), { left: 100, top: 48, width: 320, maxHeight: 220 }],
  [
    "a tall keyboard card with no room either way covers the list",
    { x: 20, y: 184, above: 150, keyboard: true },
    room({ listTop: 80, listBottom: 280, measured: 400, windowHeight: 300 }),
    { left: 20, top: 80, width: 320, maxHeight: 200 },
  ],
  [
    "a keyboard card going above the list's top covers the list",
    { x: 20, y: 444, above: 200, keyboard: true },
    room({ measured: 210 }),
    { left: 20, top: 80, width: 320, maxHeight: 400 },
  ],
])("%s", (_, anchor, r, expected) => {
  expect(placeCard(anchor, r)).toEqual(expected);
});
