// Keys closer together than this are a burst (fast typing, a held key, keys handed back
// after a summon): the searches draw their lists once for a burst, not at every key.
export const BURST_GAP_MS = 100;
