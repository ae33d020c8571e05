// The page global that the shared page script publishes.
import type { VellumoCoreApi } from "./index";

declare global {
  // eslint-disable-next-line no-var
  var VellumoCore: VellumoCoreApi;
}

export {};
