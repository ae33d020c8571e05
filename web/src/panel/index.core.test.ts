import { expect, test } from "vitest";
import { VellumoCore } from "../core";
import "./index";

test("the shared page script publishes the core object as a page global", () => {
  expect(globalThis.VellumoCore).toBe(VellumoCore);
});
