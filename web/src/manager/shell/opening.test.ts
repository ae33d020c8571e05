import { describe, expect, test } from "vitest";
import { readOpening } from "./opening";

describe("readOpening", () => {
  test.each([
    ["missing", undefined, { edit: null, offer: false }],
    ["not an object", "edit", { edit: null, offer: false }],
    ["an array", ["x"], { edit: null, offer: false }],
    ["empty", {}, { edit: null, offer: false }],
    ["an edit id", { edit: "a1" }, { edit: "a1", offer: false }],
    ["an edit that is not a string", { edit: 7 }, { edit: null, offer: false }],
    ["the offer", { offer: true }, { edit: null, offer: true }],
    ["an offer that is only truthy", { offer: "true" }, { edit: null, offer: false }],
  ])("%s", (_name, value, expected) => {
    expect(readOpening(value)).toEqual(expected);
  });
});
