import { readFileSync } from "node:fs";
import { expect, test } from "vitest";
import { APP_VERSION, PRODUCT_NAME } from "./version";

test("the pages carry the version declared for the executable", () => {
  const cmake = readFileSync(new URL("../../../CMakeLists.txt", import.meta.url), "utf8");
  expect(cmake).toContain(`VERSION ${APP_VERSION}`);
  expect(APP_VERSION).toBe("0.2.32");
  expect(PRODUCT_NAME).toBe("Vellumo");
});
