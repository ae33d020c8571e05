// A release feed on a loopback HTTPS server for the update tests: a throw-away
// certificate made by the openssl tool (the test host trusts it through the CA file
// its updater takes) and a minisign key made by the minisign tool.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface Release {
  version: string;
  notes: string;
}

export class LoopbackFeed {
  private constructor(
    private readonly server: Server,
    private readonly folder: string,
    readonly caFile: string,
    readonly keyFile: string,
    readonly url: string,
  ) {}

  static async start(release: Release): Promise<LoopbackFeed> {
    const folder = mkdtempSync(join(tmpdir(), "vellumo-feed-"));
    const cert = join(folder, "cert.pem");
    const key = join(folder, "key.pem");
    execFileSync("openssl", [
      "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert,
    ], { stdio: "ignore" });
    execFileSync("minisign", ["-G", "-W", "-p", join(folder, "key.pub"), "-s", join(folder, "key.sec")], { stdio: "ignore" });
    let origin = "";
    const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
      if (req.url !== "/latest.json") {
        res.writeHead(404).end();
        return;
      }
      const platform = { url: `${origin}/vellumo`, signature: "" };
      res.writeHead(200, { "content-type": "application/json" }).end(
        JSON.stringify({
          version: release.version,
          notes: release.notes,
          pub_date: "2026-12-01T10:00:00Z",
          platforms: { "linux-x86_64": platform, "linux-aarch64": platform },
        }),
      );
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    origin = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;
    return new LoopbackFeed(server, folder, cert, join(folder, "key.pub"), `${origin}/latest.json`);
  }

  async stop(): Promise<void> {
    await new Promise<void>((done) => this.server.close(() => done()));
    rmSync(this.folder, { recursive: true, force: true });
  }
}
