import { describe, expect, test } from "vitest";
import { activeStep, generateReducer, initialGenerate, type GenerateAction, type GenerateState } from "./generateModel";
import { agentTarget, elapsedText, tagsList } from "./instruction";

function run(actions: readonly GenerateAction[], from: GenerateState = initialGenerate()): GenerateState {
  return actions.reduce(generateReducer, from);
}

const agentWatching = run([
  { type: "mode", mode: "agent" },
  { type: "agent-ready", path: "/p/generated/a.json", baseline: "base" },
]);

describe("the AI dialog's state", () => {
  test("a closed review of the agent's file is remembered and watching resumes; in chat it is dropped", () => {
    const agent = run([{ type: "tick" }, { type: "review", text: "pack" }, { type: "review-closed" }], agentWatching);
    expect(agent).toMatchObject({ review: null, lastReviewed: "pack", watching: true, elapsed: 0 });
    expect(activeStep(agent)).toBe(2);

    const chat = run([{ type: "chat-copied" }, { type: "review", text: "pack" }, { type: "review-closed" }]);
    expect(chat).toMatchObject({ review: null, lastReviewed: null, copied: true });
  });

  test("copying again keeps the file, its baseline and what was reviewed; a new file forgets them", () => {
    const reviewed = run([{ type: "review", text: "pack" }, { type: "review-closed" }], agentWatching);
    expect(run([{ type: "agent-ready", path: "/p/generated/a.json", baseline: "other" }], reviewed)).toMatchObject({
      baseline: "base",
      lastReviewed: "pack",
    });
    expect(run([{ type: "agent-ready", path: "/p/generated/b.json", baseline: "other" }], reviewed)).toMatchObject({
      baseline: "other",
      lastReviewed: null,
    });
  });

  test.each<[string, GenerateAction, Partial<GenerateState>]>([
    ["typing a topic undoes step 1", { type: "topic", topic: "x" }, { copied: false, watching: false }],
    ["switching the mode undoes step 1", { type: "mode", mode: "chat" }, { copied: false, watching: false, review: null }],
    ["reset keeps the mode", { type: "reset" }, { mode: "agent", path: "", copied: false, baseline: null }],
    ["a tick counts 2 s", { type: "tick" }, { elapsed: 2 }],
  ])("%s", (_name, action, expected) => {
    expect(generateReducer(agentWatching, action)).toMatchObject(expected);
  });

  test("typing while the review is shown keeps the review and the steps", () => {
    const s = run([{ type: "review", text: "pack" }, { type: "topic", topic: "y" }], agentWatching);
    expect(s).toMatchObject({ topic: "y", review: "pack", copied: true });
  });

  test("ticks count only while watching", () => {
    expect(run([{ type: "watch", on: false }, { type: "tick" }], agentWatching).elapsed).toBe(0);
  });
});

describe("the instruction's inputs", () => {
  test.each([
    [[], "debug, review, plan"],
    [["a", "b"], "a, b"],
    [Array.from({ length: 14 }, (_, i) => `t${i}`), "t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11"],
  ])("tags %j → %s", (tags, text) => {
    expect(tagsList(tags)).toBe(text);
  });

  test.each([
    ["  ", { name: "", existing: false }],
    [" rust tips ", { name: "rust tips", existing: false }],
    ["WORK", { name: "Work", existing: true }],
  ])("topic %j", (topic, target) => {
    expect(agentTarget(topic, ["My prompts", "Work"])).toEqual(target);
  });

  test.each([
    [0, "0 s"],
    [58, "58 s"],
    [60, "1 min 0 s"],
    [90, "1 min 30 s"],
    [3724, "62 min 4 s"],
  ])("%i seconds read %s", (s, text) => {
    expect(elapsedText(s)).toBe(text);
  });
});
