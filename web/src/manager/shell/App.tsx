// The manager page: the first-run banner above the sidebar and the right side, which
// shows the settings, an overview or the editor of the active prompt.
import { useCallback } from "react";
import { Sidebar } from "../sidebar/Sidebar";
import { ManagerCtx } from "../store/context";
import { Banner } from "./Banner";
import { NoticeDialog } from "./NoticeDialog";
import { Toasts } from "./Toasts";
import type { Opening } from "./opening";
import { useManagerRoot } from "./useManagerRoot";
import { useShortcuts } from "./useShortcuts";
import { EditorArea, EditorHeader, GenerateDialog, Overview, SettingsPage, UpdateDialog } from "./views";

export function App({ opening }: { opening: Opening }) {
  const { ctx, extras } = useManagerRoot(opening);
  useShortcuts(ctx);
  const { setBanner } = extras;
  const dismissBanner = useCallback(() => setBanner("hidden"), [setBanner]);
  const dark = ctx.prefs.theme === "light" ? "light" : ctx.prefs.theme === "system" ? "system" : "dark";

  let right;
  if (ctx.settingsOpen) right = <SettingsPage />;
  else if (ctx.view.kind === "overview") right = <Overview focus={ctx.view.focus} />;
  else if (ctx.view.kind === "all") right = <Overview focus={null} />;
  else right = <EditorArea key={ctx.activeId ?? ""} />;

  return (
    <ManagerCtx.Provider value={ctx}>
      <div className="flex h-screen flex-col overflow-hidden bg-background font-sans text-foreground">
        <Banner
          state={extras.banner}
          hotkey={ctx.hotkey}
          hotkeyHeld={extras.hotkeyHeld}
          autostart={ctx.autostart}
          autostartOffHere={extras.autostartOffHere}
          onDismiss={dismissBanner}
          onTurnOffAutostart={() => void extras.turnOffAutostart()}
          onChooseHotkey={() => ctx.showSettings(true)}
        />
        <div className="flex min-h-0 flex-1">
          <Sidebar />
          {/* Ends above the toasts, which stand over this side only (Toasts.tsx). */}
          <main className="flex min-w-0 flex-1 flex-col pb-(--toast-room)">
            <EditorHeader />
            {right}
          </main>
        </div>
      </div>
      <GenerateDialog open={extras.generateOpen} onClose={extras.closeGenerate} />
      {extras.updateWanted && ctx.update?.available && (
        <UpdateDialog
          info={ctx.update.available}
          onClose={extras.closeUpdate}
          flush={extras.saveBeforeExit}
        />
      )}
      <NoticeDialog />
      <Toasts theme={dark} />
    </ManagerCtx.Provider>
  );
}
