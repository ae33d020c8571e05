import { expect, test } from "vitest";
import { exportLibrary } from "./exportLibrary";

test("packs without prompts are left out and not counted; a prompt without a pack is in My prompts", () => {
  const out = exportLibrary(
    [
      { id: "1", title: "A", text: "a", pack: "Work", group: "Daily", tags: ["x"] },
      { id: "2", title: "B", text: "b" },
      { id: "3", title: "C", text: "c", pack: "Work" },
    ],
    ["Work", "Empty", "My prompts"],
  );
  expect(out.label).toBe("2 packs (3 prompts)");
  expect(JSON.parse(out.text)).toEqual([
    {
      name: "Work",
      prompts: [
        { title: "A", text: "a", tags: ["x"], group: "Daily" },
        { title: "C", text: "c", tags: [] },
      ],
    },
    { name: "My prompts", prompts: [{ title: "B", text: "b", tags: [] }] },
  ]);
  expect(out.text).toContain('\n  {\n    "name": "Work"');
});

test("one pack, one prompt", () => {
  expect(exportLibrary([{ id: "1", title: "A", text: "a", pack: "P" }], ["P"]).label).toBe("1 pack (1 prompt)");
});
