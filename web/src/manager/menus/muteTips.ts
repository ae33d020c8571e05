// A tooltip is an element's title, drawn by the browser where the pointer rests: over
// the row or button that opened a menu it would cover the menu's first rows. While a
// menu is open, the elements under the pointer and the focused one with its ancestors
// go without their titles; the returned function gives them back, except where the
// page has set a title of its own meanwhile.
export function muteTips(doc: Document = document): () => void {
  const muted = new Map<Element, string>();
  const chain: Element[] = [...doc.querySelectorAll(":hover")];
  for (let el = doc.activeElement; el; el = el.parentElement) chain.push(el);
  for (const el of chain) {
    const title = el.getAttribute("title");
    if (title === null || muted.has(el)) continue;
    muted.set(el, title);
    el.removeAttribute("title");
  }
  return () => {
    for (const [el, title] of muted) {
      if (!el.hasAttribute("title")) el.setAttribute("title", title);
    }
  };
}
