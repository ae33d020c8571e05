// The instruction the AI gets: the pack format, what a good prompt is, the
// placeholder rules and the topic. It is a list of segments so the dialog can show
// the topic and the file's path as chips; joined, it is the text that is copied.
import { packNamed } from "../../core/packNames";
import { PRODUCT_NAME } from "../../panel/version";

export type Segment = { kind: "text"; text: string } | { kind: "topic" | "path"; text: string };

export type Mode = "chat" | "agent";

const DEFAULT_COUNT = "5 to 15 prompts, each genuinely reusable (no one-off prompts).";
const DEFAULT_GROUP_HINT = "Optional group within the pack, e.g. a practice or area — omit for ungrouped";
const SURVEY_COUNT = "15 to 30 prompts in total, 3 to 6 per group, each genuinely reusable (no one-off prompts).";
const SURVEY_GROUP_HINT = "The practice this prompt belongs to, by its one-word name";
const NO_TAGS = "debug, review, plan";
const MOST_USED_TAGS = 12;

export const PRACTICES: readonly string[] = [
  "Orientation — what to pick next, where we left off",
  "Development — implementing in the project's conventions",
  "Debugging — an error on the clipboard, explaining a module",
  "Verification — tests, typecheck, running the app",
  "Review — diffs, security, consistency with the project's docs",
  "Documentation — updating docs touched by a change",
  "Housekeeping — commits, version bumps, cleanup",
];

const SURVEY =
  "Before writing anything, survey the project this session runs in: its agent instructions (CLAUDE.md, AGENTS.md or similar) " +
  "and other contributor docs, roadmap or backlog files, recent git log, the test and build commands, and any slash commands " +
  "or skills the project defines. Name real files, commands, and conventions from this project rather than generic ones. " +
  "Where a workflow command already exists, write the prompt that wraps it with the context the user would otherwise type by hand.";

// The library's most used tags (allTags lists them most used first).
export function tagsList(allTags: readonly string[]): string {
  return allTags.length === 0 ? NO_TAGS : allTags.slice(0, MOST_USED_TAGS).join(", ");
}

export function schemaText(tags: string, count = DEFAULT_COUNT, groupHint = DEFAULT_GROUP_HINT): string {
  return [
    "The pack is a JSON object following exactly this schema:",
    "",
    "{",
    '  "name": "Short pack name",',
    '  "prompts": [',
    "    {",
    '      "title": "Short imperative name, unique within the pack (max ~40 chars)",',
    '      "tags": ["one", "to", "three lowercase tags"],',
    `      "group": "${groupHint}",`,
    '      "text": "The prompt body."',
    "    }",
    "  ]",
    "}",
    "",
    "What a good prompt looks like:",
    '- Written to the assistant in the imperative, no preamble. Example: "Review this diff for correctness bugs only — no style or naming comments:\\n\\n{clipboard}"',
    "- Encodes a working practice: an order of operations, a constraint, a stopping point, or an output shape. Not just a polite phrasing of a task.",
    "- Self-contained: reads naturally once placeholders are filled, and makes sense pasted cold into a fresh chat.",
    "- 1 to 5 sentences. Longer only for a genuine checklist.",
    "",
    'Placeholder rules for "text":',
    "- {clipboard} expands to whatever the user has copied (errors, diffs, code). Prefer it wherever the input is something the user would copy. Put it on its own line, separated by blank lines.",
    "- {date} and {time} expand automatically.",
    "- Any other {lowercase_word} (e.g. {goal}, {feature}) becomes a fill-in field the user completes before pasting. Name it as a noun for what goes in. Max 2 per prompt.",
    "- {{lowercase_word}} (double braces) is a config parameter: the user saves a personal value once and it pastes without asking. Use only for user-specific standing values (e.g. {{standing_instructions}}); ship it empty.",
    "",
    "Pack rules:",
    `- ${count}`,
    "- Cover distinct moments of the workflow (starting, diagnosing, deciding, reviewing, wrapping up). No two prompts should ask for nearly the same thing.",
    "- Titles must be unique.",
    `- Reuse these existing tags where they fit, adding new ones only when needed: ${tags}`,
    '- Valid JSON: newlines inside "text" as \\n, no trailing commas, no comments.',
  ].join("\n");
}

const text = (t: string): Segment => ({ kind: "text", text: t });

export function chatInstruction(topic: string, tags: string): Segment[] {
  const t = topic.trim();
  return [
    text(
      `You are generating a prompt pack for ${PRODUCT_NAME} (a prompt-paste tool). Output ONLY the JSON object — no prose, no code fences.\n\n` +
        schemaText(tags) +
        "\n\nGenerate a pack for: ",
    ),
    t === "" ? text("(describe a topic above)") : { kind: "topic", text: t },
  ];
}

export interface AgentTarget {
  // The pack's name: an existing pack's own spelling, else the trimmed topic ("" for none).
  name: string;
  existing: boolean;
  path: string;
}

export function agentInstruction(target: AgentTarget, tags: string): Segment[] {
  const { name, existing, path } = target;
  const survey = name === "";
  const opening = survey
    ? `You are creating a prompt pack for ${PRODUCT_NAME} (a prompt-paste tool): the prompts a developer of THIS project asks over and over.`
    : `You are creating a prompt pack for ${PRODUCT_NAME} (a prompt-paste tool).`;
  const segments: Segment[] = [
    text(`${opening} Write it as a single JSON pack object directly into this file, replacing its contents:\n\n`),
    path === "" ? text("(created at step 1)") : { kind: "path", text: path },
    text(
      "\n\n" +
        (survey ? schemaText(tags, SURVEY_COUNT, SURVEY_GROUP_HINT) : schemaText(tags)) +
        "\n\n" +
        SURVEY +
        "\n\n",
    ),
  ];
  if (survey) {
    segments.push(
      text('Name the pack after the project. Set each prompt\'s "group" to its practice, '),
      { kind: "topic", text: "one group per practice" },
      text(
        ":\n" + PRACTICES.map((p) => `- ${p}`).join("\n") + "\n\nSkip a practice you have nothing project-specific to say about.",
      ),
    );
  } else {
    segments.push(text("Generate the pack for: "), { kind: "topic", text: name }, text('\n\nKeep "name" exactly as it is in the file.'));
    if (existing) {
      segments.push(
        text(
          "\n\nThe file holds the pack's current prompts. Read them first, then replace them with new prompts only: " +
            "importing adds to the pack, so a prompt you reword arrives beside the original.",
        ),
      );
    }
  }
  segments.push(
    text(
      "\n\nWrite the file once, when every prompt is done, then re-read it and confirm it parses as JSON. Do not print the JSON anywhere else.",
    ),
  );
  return segments;
}

export function joinSegments(segments: readonly Segment[]): string {
  return segments.map((s) => s.text).join("");
}

// The pack an agent writes: an existing pack named by the topic in any letter case.
export function agentTarget(topic: string, packNames: readonly string[]): { name: string; existing: boolean } {
  const t = topic.trim();
  if (t === "") return { name: "", existing: false };
  const found = packNamed(packNames, t);
  return { name: found, existing: packNames.includes(found) };
}

// "{s} s" below a minute, "{m} min {s} s" from one.
export function elapsedText(seconds: number): string {
  if (seconds < 60) return `${seconds} s`;
  return `${Math.floor(seconds / 60)} min ${seconds % 60} s`;
}

export const STILL_NOTHING_AFTER_S = 90;

export function stillNothingText(seconds: number): string {
  return (
    `Still nothing after ${Math.floor(seconds / 60)} min — agents can take a while; you can also close this dialog ` +
    "and import the file later from Settings → Backup and import."
  );
}
