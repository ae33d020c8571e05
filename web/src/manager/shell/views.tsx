// Where the other views of the manager page plug into the shell. Each placeholder
// below is replaced by importing the real component from its feature folder
// (../editor, ../overview, ../settings, ../generate, ../update) under the same name
// and props; the shell places them (App.tsx) and hands them nothing but these props:
// everything else they read through useManager(). Menus, pinning, renames and the
// delete confirmation of a surface come from useLibraryActions(surface) in
// ../actions/useLibraryActions (render its `element`).

// The prompt view and the overviews.
export { EditorHeader } from "../prompts/EditorHeader";
export { EditorArea } from "../prompts/EditorArea";
export { Overview } from "../prompts/Overview";

// The settings page (it opens the import review itself).
export { SettingsPage } from "../settings/SettingsPage";

// The AI pack generation dialog.
export { GenerateDialog } from "../generate/GenerateDialog";

// The update dialog; `flush` saves the editor's unsaved edit before installing.
export { UpdateDialog } from "../update/UpdateDialog";
