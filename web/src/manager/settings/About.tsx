// About: the version with the update check, the daily check switch, and the two
// links the program opens (the only ones open_url accepts).
import { useState } from "react";
import { invoke } from "../../panel/bridge";
import { Button } from "../../panel/widgets";
import { APP_VERSION, DONATION_URL, PROBLEM_REPORT_URL, UPDATE_FEED } from "../../panel/version";
import { useManager, type UpdateInfo } from "../store/context";
import { errorText } from "../store/library";
import { showError, showSuccess } from "../store/toasts";
import { Row } from "./Appearance";

// The feed's host and "/latest.json", as the explanation names it.
export function feedText(feed: string): string {
  try {
    return `${new URL(feed).host}/latest.json`;
  } catch {
    return feed;
  }
}

async function openLink(url: string) {
  try {
    await invoke("open_url", { url });
  } catch (error) {
    showError(`Couldn't open the link: ${errorText(error)}`);
  }
}

export function About() {
  const { update, openUpdateOffer, setAutoUpdateCheck } = useManager();
  const [checking, setChecking] = useState(false);

  const check = async () => {
    setChecking(true);
    try {
      const info = await invoke<UpdateInfo | null>("check_for_updates");
      if (info) openUpdateOffer(info);
      else showSuccess("You're on the latest version");
    } catch (error) {
      showError(`Couldn't check for updates: ${errorText(error)}`);
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <Row label="Version">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-mono text-ui text-foreground">{APP_VERSION}</span>
          {update && (
            <Button variant="outline" size="sm" disabled={checking} onClick={() => void check()}>
              {checking ? "Checking…" : "Check for updates"}
            </Button>
          )}
          {update?.available && (
            <Button size="sm" onClick={() => openUpdateOffer()}>
              {`Update to ${update.available.version}`}
            </Button>
          )}
          <Button variant="ghost" size="sm" className="ml-auto" onClick={() => void openLink(DONATION_URL)}>
            <span aria-hidden>☕</span>
            Buy me a coffee
          </Button>
        </div>
      </Row>
      {update && (
        <Row label="Updates">
          <label className="flex w-fit cursor-pointer items-center gap-2 text-ui text-foreground">
            <input
              type="checkbox"
              checked={update.autoCheck}
              onChange={(e) => void setAutoUpdateCheck(e.target.checked)}
              className="size-3.5 accent-primary"
            />
            Check for updates automatically
          </label>
        </Row>
      )}
      {update && (
        <p className="text-xs text-muted-foreground">
          {`At startup and once a day, Vellumo fetches ${feedText(UPDATE_FEED)} to see whether there's a newer version. The request is the same for everyone and carries nothing about you. Turn it off here; Check for updates still works.`}
        </p>
      )}
      <Row label="Bugs">
        <div className="flex flex-wrap items-center gap-2">
          <Button variant="outline" size="sm" title="Opens a new issue on GitHub in your browser" onClick={() => void openLink(PROBLEM_REPORT_URL)}>
            Report a bug
          </Button>
          <span className="text-xs text-muted-foreground">{`The form asks for your version: ${APP_VERSION}`}</span>
        </div>
      </Row>
    </div>
  );
}
