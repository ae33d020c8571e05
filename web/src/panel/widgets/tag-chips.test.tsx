// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { tagColor } from "../../core/tags";
import { Chip } from "./chip";
import { TagChip, TagChips } from "./tag-chips";

afterEach(cleanup);

const texts = (container: HTMLElement, selector: string) =>
  [...container.querySelectorAll(selector)].map((el) => el.textContent);

describe("TagChips", () => {
  test.each([
    { max: 1, active: ["c"], shown: ["c"], count: "+2", tip: "#a, #b" },
    { max: 1, active: [], shown: ["a"], count: "+2", tip: "#b, #c" },
    { max: 3, active: ["c"], shown: ["a", "b", "c"], count: null, tip: null },
    // Nothing is cut: the active tag keeps its place.
    { max: 5, active: ["c"], shown: ["a", "b", "c"], count: null, tip: null },
  ])("max $max, active $active", ({ max, active, shown, count, tip }) => {
    const { container } = render(<TagChips tags={["a", "b", "c"]} max={max} activeTags={active} rowTarget />);
    expect(texts(container, "[data-tag]")).toEqual(shown);
    const more = screen.queryByText(/^\+\d+$/);
    expect(more?.textContent ?? null).toBe(count);
    expect(more?.getAttribute("title") ?? null).toBe(tip);
  });

  test("a tag is active by its lower-case form", () => {
    const { container } = render(<TagChips tags={["Docs", "x"]} max={1} activeTags={new Set(["x"])} rowTarget />);
    expect(texts(container, "[data-tag]")).toEqual(["x"]);
  });
});

describe("TagChip", () => {
  test("a clickable chip names its filter, states it and keeps the click from the row", () => {
    const onTag = vi.fn();
    const onRow = vi.fn();
    render(
      <div onClick={onRow}>
        <TagChip tag="review" onClick={onTag} />
        <TagChip tag="plan" active onClick={onTag} />
      </div>,
    );
    const off = screen.getByRole("button", { name: "Filter by #review" });
    expect(off.getAttribute("aria-pressed")).toBe("false");
    expect(off.getAttribute("title")).toBe("Filter by #review");
    expect(off.textContent).toBe("review");
    expect(off.style.getPropertyValue("--tag")).toBe(tagColor("review"));
    const on = screen.getByRole("button", { name: "Clear #plan filter" });
    expect(on.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(on);
    expect(onTag).toHaveBeenCalledWith("plan");
    expect(onRow).not.toHaveBeenCalled();
  });

  test("a row target carries its tag for the row and the filter text as its tip", () => {
    const { container } = render(<TagChip tag="debug" rowTarget />);
    const chip = container.querySelector("[data-tag]")!;
    expect(chip.getAttribute("data-tag")).toBe("debug");
    expect(chip.getAttribute("title")).toBe("Filter by #debug");
    expect(screen.queryByRole("button")).toBeNull();
  });

  test("a given title wins; a plain chip has no tip", () => {
    const { container } = render(
      <>
        <TagChip tag="a" title="Custom" rowTarget />
        <TagChip tag="b" />
      </>,
    );
    const [a, b] = container.querySelectorAll("span[style]");
    expect(a!.getAttribute("title")).toBe("Custom");
    expect(b!.hasAttribute("title")).toBe(false);
  });

  test("removing does not reach the chip's own click", () => {
    const onTag = vi.fn();
    const onRemove = vi.fn();
    render(<TagChip tag="meta" onClick={onTag} onRemove={onRemove} />);
    const remove = screen.getByRole("button", { name: "Remove #meta" });
    expect(remove.getAttribute("title")).toBe("Remove #meta");
    fireEvent.click(remove);
    expect(onRemove).toHaveBeenCalledTimes(1);
    expect(onTag).not.toHaveBeenCalled();
    // The two buttons sit side by side, never one inside the other.
    expect(remove.closest("button")).toBe(remove);
    expect(screen.getByRole("button", { name: "Filter by #meta" }).contains(remove)).toBe(false);
  });
});

describe("Chip", () => {
  test("is a button only with onClick; the remove label defaults to Remove", () => {
    const onRemove = vi.fn();
    render(<Chip onRemove={onRemove}>x</Chip>);
    expect(screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"))).toEqual(["Remove"]);
  });

  test("an add chip shows its content after the plus and has no remove button", () => {
    render(
      <Chip add onClick={() => {}} onRemove={() => {}}>
        Add tag
      </Chip>,
    );
    expect(screen.getAllByRole("button")).toHaveLength(1);
    expect(screen.getByRole("button").textContent).toBe("Add tag");
  });
});
