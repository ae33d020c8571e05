// The library sidebar (being built).
export function Sidebar() {
  return <aside aria-label="Library" className="w-64 shrink-0 border-r border-border bg-sidebar" />;
}
