// Where the preview card goes, in window pixels. The card opens below its row when it
// fits there, above it otherwise; a keyboard card that fits neither way covers the list.

export interface Anchor {
  x: number;
  // The row's bottom + 4 (the card's top when it goes below).
  y: number;
  // The row's top - 4 (the card's bottom when it goes above).
  above: number;
  keyboard: boolean;
}

export interface CardPlace {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
}

export const CARD_WIDTH = 320;
export const CARD_MAX_HEIGHT = 220;
const EDGE = 8;
// Below this room either way, a tall keyboard card takes the whole list instead.
const CRAMPED = 120;
const MIN_HEIGHT = 60;

export interface CardRoom {
  windowWidth: number;
  windowHeight: number;
  // The list's top and bottom; null while the list is not laid out.
  listTop: number | null;
  listBottom: number | null;
  // The card's measured height; null before it was measured.
  measured: number | null;
}

export function placeCard(a: Anchor, r: CardRoom): CardPlace {
  const width = Math.min(CARD_WIDTH, r.windowWidth - 2 * EDGE);
  const left = Math.max(EDGE, Math.min(a.x, r.windowWidth - width - EDGE));
  const h = Math.min(r.measured ?? CARD_MAX_HEIGHT, CARD_MAX_HEIGHT);
  const below = (r.listBottom ?? r.windowHeight - EDGE) - a.y;
  const aboveRoom = a.above - EDGE;
  const goBelow = h <= below || (h > aboveRoom && below >= aboveRoom);
  const maxHeight = Math.min(CARD_MAX_HEIGHT, Math.max(MIN_HEIGHT, goBelow ? below : aboveRoom));
  const top = goBelow ? a.y : Math.max(EDGE, a.above - Math.min(h, maxHeight));
  if (a.keyboard && r.listTop !== null && r.listBottom !== null) {
    const cramped = below < CRAMPED && aboveRoom < CRAMPED && (r.measured ?? CARD_MAX_HEIGHT) > maxHeight;
    if (cramped || (!goBelow && top < r.listTop)) {
      return { left, top: r.listTop, width, maxHeight: r.listBottom - r.listTop };
    }
  }
  return { left, top, width, maxHeight };
}
