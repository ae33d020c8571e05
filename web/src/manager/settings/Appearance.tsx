// The appearance settings: each control saves its one value (the look changes at
// once, then the settings file) and confirms.
import type { ReactNode } from "react";
import { CODE_FONTS, PALETTES, UI_FONTS, type FontEntry } from "../../panel/appearance";
import type { AppearancePrefs } from "../../panel/storage";
import { SEGMENT_TRACK_CLASS, Select, segmentClass } from "../../panel/widgets";
import { useManager } from "../store/context";
import { showSuccess } from "../store/toasts";

const DENSITIES = [
  { id: "comfortable", label: "Comfortable — title + preview line" },
  { id: "compact", label: "Compact — titles only, twice the rows" },
];
const SCALES = ["90", "100", "110", "125"];
const MODES = [
  { id: "system", label: "System" },
  { id: "light", label: "Light" },
  { id: "dark", label: "Dark" },
];

// A setting's name beside its control, or above it where the section is too narrow for
// both (the smallest window, a larger UI scale): beside it the controls ran past the
// window's edge there.
export function Row({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-1 items-center gap-x-3 gap-y-1 @min-[28rem]/settings:grid-cols-[8rem_1fr] @min-[28rem]/settings:gap-y-3">
      <label htmlFor={htmlFor} className="text-ui text-muted-foreground">
        {label}
      </label>
      <div className="min-w-0">{children}</div>
    </div>
  );
}

// A font choice: each option drawn in its font, the select in the chosen one.
function FontSelect({ id, fonts, value, onPick }: { id: string; fonts: readonly FontEntry[]; value: string; onPick: (id: string) => void }) {
  const chosen = fonts.find((f) => f.id === value) ?? fonts[0];
  return (
    <Select id={id} value={value} style={{ fontFamily: chosen?.stack }} onChange={(e) => onPick(e.target.value)}>
      {fonts.map((f) => (
        <option key={f.id} value={f.id} style={{ fontFamily: f.stack }}>
          {f.label}
        </option>
      ))}
    </Select>
  );
}

export function Appearance() {
  const { prefs, savePrefs } = useManager();
  const save = async (partial: Partial<AppearancePrefs>, confirmation?: string) => {
    if ((await savePrefs(partial)) && confirmation) showSuccess(confirmation);
  };
  const mode = prefs.theme === "system" || prefs.theme === "light" ? prefs.theme : "dark";

  return (
    <div className="flex flex-col gap-3">
      <Row label="Theme" htmlFor="pref-palette">
        <Select id="pref-palette" value={prefs.palette} onChange={(e) => void save({ palette: e.target.value }, "Theme updated")}>
          {PALETTES.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </Select>
      </Row>
      <Row label="Mode">
        <div role="radiogroup" aria-label="Mode" className={SEGMENT_TRACK_CLASS}>
          {MODES.map((m) => (
            <button
              key={m.id}
              type="button"
              role="radio"
              aria-checked={mode === m.id}
              className={`${segmentClass(mode === m.id)} flex-1 cursor-pointer`}
              onClick={() => void save({ theme: m.id })}
            >
              {m.label}
            </button>
          ))}
        </div>
      </Row>
      <Row label="Popup density" htmlFor="pref-density">
        <Select
          id="pref-density"
          value={prefs.density}
          onChange={(e) => void save({ density: e.target.value }, "Density updated — applies next popup")}
        >
          {DENSITIES.map((d) => (
            <option key={d.id} value={d.id}>
              {d.label}
            </option>
          ))}
        </Select>
      </Row>
      <Row label="Font" htmlFor="pref-font">
        <FontSelect id="pref-font" fonts={UI_FONTS} value={prefs.font} onPick={(font) => void save({ font }, "Font updated")} />
      </Row>
      <Row label="Code font" htmlFor="pref-code-font">
        <FontSelect
          id="pref-code-font"
          fonts={CODE_FONTS}
          value={prefs.codeFont}
          onPick={(codeFont) => void save({ codeFont }, "Code font updated")}
        />
      </Row>
      <Row label="UI scale" htmlFor="pref-scale">
        <Select id="pref-scale" value={prefs.scale} onChange={(e) => void save({ scale: e.target.value }, "UI scale updated")}>
          {SCALES.map((s) => (
            <option key={s} value={s}>{`${s}%`}</option>
          ))}
        </Select>
      </Row>
      <p className="text-xs text-muted-foreground">
        Theme, mode, both fonts and scale apply everywhere immediately (popup on its next open); density applies to the popup the
        next time it opens. System follows the desktop's light or dark mode as it changes.
      </p>
    </div>
  );
}
