// Runs a function once the page's next frame has been painted, so that what the page
// just rendered reaches the screen before the work that follows it.
//
// The next frame is found with a ResizeObserver: its first report of an element comes
// from the next rendering update, after layout, as a frame callback would; a message
// posted from there runs once that update, its painting included, is over. Neither is
// a timer, so a page clock that holds the timers back (the page tests') does not hold
// them. A hidden page paints no frames: the function waits until it is shown.
// Returns a function that cancels the wait.
export function afterNextPaint(fn: () => void): () => void {
  let cancelled = false;
  const observer = new ResizeObserver(() => {
    observer.disconnect();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      if (!cancelled) fn();
    };
    channel.port2.postMessage(null);
  });
  observer.observe(document.documentElement);
  return () => {
    cancelled = true;
    observer.disconnect();
  };
}
