// The tools of the demo service, registered on an MCP SDK server. Parameters use plain zod types
// (string, integer, number, boolean, enum, array of strings, record) so that their JSON Schema has
// a plain "type" that a client can turn into typed flags.

import * as z from "zod/v4";
import { DEMO_USER } from "./company_data.js";
import { barChartPng } from "./chart_png.js";

const READS = { readOnlyHint: true, openWorldHint: false };
const CHANGES = { readOnlyHint: false, destructiveHint: false, openWorldHint: false };
const ALL_TABLES = ["customers", "projects", "orders", "invoices"];

const companyParameter = z
  .string()
  .optional()
  .describe("The company to work in, by name or short id. Your first company when left out.");

function text(body) {
  return { content: [{ type: "text", text: body }] };
}

function failure(body) {
  return { content: [{ type: "text", text: body }], isError: true };
}

function money(company, amount) {
  return `${company.currency} ${amount.toFixed(2)}`;
}

function pickCompany(companies, wanted) {
  if (wanted === undefined) return { company: companies[0] };
  const key = wanted.trim().toLowerCase();
  const company = companies.find((c) => c.id === key || c.name.toLowerCase() === key);
  if (company) return { company };
  const names = companies.map((c) => c.name).join(", ");
  return { error: failure(`You have no company called "${wanted}". You can reach: ${names}.`) };
}

function pickTable(company, table) {
  const found = company.tables[table];
  if (found) return { found };
  const tables = Object.keys(company.tables).join(", ");
  return { error: failure(`${company.name} has no table called "${table}". Its tables are: ${tables}.`) };
}

function pickRecord(company, table, recordId) {
  const { found, error } = pickTable(company, table);
  if (error) return { error };
  const record = found.records.find((r) => r.id.toLowerCase() === recordId.trim().toLowerCase());
  if (record) return { record };
  return { error: failure(`${company.name} has no record "${recordId}" in ${table}. Find one with search_records.`) };
}

// The company and the record that a tool's arguments name, or the tool error that says why not.
function pickCompanyRecord(companies, { table, record_id: recordId, company: wanted }) {
  const { company, error } = pickCompany(companies, wanted);
  if (error) return { error };
  const { record, error: missing } = pickRecord(company, table, recordId);
  if (missing) return { error: missing };
  return { company, record };
}

function customerName(company, id) {
  return company.tables.customers.records.find((c) => c.id === id)?.name ?? id;
}

function recordLine(table, record) {
  return `${table}  ${record.id}  ${record.name}`;
}

// The ledger of every company as text, built once: about 10 MB of JSON once escaped, just under
// the 10 MiB a client reads, so that the benchmark measures a large answer rather than the
// service building it.
const LEDGER_JSON_BYTES = 10_000_000;
let ledgerText = null;

function ledger(companies) {
  if (ledgerText !== null) return ledgerText;
  const lines = [];
  let bytes = 2;
  for (let n = 1; ; n++) {
    const company = companies[n % companies.length];
    const day = String(1 + (n % 28)).padStart(2, "0");
    const line = `2026-01-${day}\tINV-${String(n).padStart(7, "0")}\t${company.name}\t"Line ${n}, ${company.city}"\t${money(company, (n * 37.5) % 9000)}`;
    const escaped = Buffer.byteLength(JSON.stringify(line)) - 2 + 2; // the line and its escaped line feed
    if (bytes + escaped > LEDGER_JSON_BYTES) break;
    lines.push(line);
    bytes += escaped;
  }
  ledgerText = lines.join("\n");
  return ledgerText;
}

// Registers every tool on the server. context: { companies, fileAddress(company, table, id, name),
// how(authInfo), bench } where how tells how the caller signed in and bench adds the large answer.
export function registerTools(server, context) {
  const { companies } = context;

  if (context.bench) {
    server.registerTool(
      "export_ledger",
      {
        title: "Export the ledger",
        description: "Every ledger line of every company as text, about 10 MB.",
        inputSchema: {},
        annotations: READS,
      },
      async () => text(ledger(companies)),
    );
  }

  server.registerTool(
    "get_workspace",
    {
      title: "Your workspace",
      description: "Who you are, the company you work in and what it calls its records.",
      inputSchema: { company: companyParameter },
      annotations: READS,
    },
    async ({ company: wanted }, extra) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const tables = Object.entries(company.tables)
        .map(([name, table]) => `${name} (${table.label})`)
        .join(", ");
      const others = companies.filter((c) => c !== company).map((c) => c.name);
      return text(
        [
          `You are ${DEMO_USER.name} <${DEMO_USER.email}>, ${context.how(extra.authInfo)}.`,
          `Company: ${company.name}, ${company.city}.`,
          `Its records: ${tables}.`,
          others.length ? `You can also work in: ${others.join(", ")}.` : "",
        ]
          .filter(Boolean)
          .join("\n"),
      );
    },
  );

  server.registerTool(
    "list_companies",
    {
      title: "Companies you can reach",
      description: "Every company this sign in reaches, with its short id.",
      inputSchema: {},
      annotations: READS,
    },
    async () =>
      text(companies.map((c, i) => `${c.id}  ${c.name}, ${c.city}${i === 0 ? " (first)" : ""}`).join("\n")),
  );

  server.registerTool(
    "search_records",
    {
      title: "Find records",
      description: "Finds customers, jobs, orders and invoices by name, number, contact or town.",
      inputSchema: {
        query: z.string().describe("Words to look for."),
        table: z.enum(ALL_TABLES).optional().describe("Look only in this table."),
        limit: z.number().int().min(1).max(50).optional().describe("At most this many records (10 when left out)."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async ({ query, table, limit, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const words = query.toLowerCase().split(/\s+/).filter(Boolean);
      const hits = [];
      for (const [name, found] of Object.entries(company.tables)) {
        if (table !== undefined && name !== table) continue;
        for (const record of found.records) {
          const haystack = Object.values(record).join(" ").toLowerCase();
          if (words.every((w) => haystack.includes(w))) hits.push(recordLine(name, record));
        }
      }
      if (hits.length === 0) return text(`Nothing in ${company.name} matches "${query}".`);
      const shown = hits.slice(0, limit ?? 10);
      return text(`${hits.length} found in ${company.name}:\n${shown.join("\n")}`);
    },
  );

  server.registerTool(
    "get_record",
    {
      title: "One record",
      description: "Every field of one record.",
      inputSchema: {
        table: z.string().describe("The table, such as customers or invoices."),
        record_id: z.string().describe("The record's number, such as INV-1042."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async (args) => {
      const { table } = args;
      const { company, record, error } = pickCompanyRecord(companies, args);
      if (error) return error;
      const lines = Object.entries(record).map(([field, value]) => {
        if (field === "customer") return `customer: ${value} (${customerName(company, value)})`;
        if (field === "total") return `total: ${money(company, value)}`;
        return `${field}: ${value}`;
      });
      return text(`${company.name}, ${table} ${record.id}\n${lines.join("\n")}`);
    },
  );

  server.registerTool(
    "list_documents",
    {
      title: "A record's documents",
      description: "The files kept with one record, as links.",
      inputSchema: {
        table: z.string().describe("The table, such as projects."),
        record_id: z.string().describe("The record's number."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async (args) => {
      const { table } = args;
      const { company, record, error } = pickCompanyRecord(companies, args);
      if (error) return error;
      const files = company.documents[`${table}/${record.id}`] ?? [];
      if (files.length === 0) return text(`${table} ${record.id} has no documents.`);
      return {
        content: [
          { type: "text", text: `${files.length} document${files.length === 1 ? "" : "s"} of ${table} ${record.id}:` },
          ...files.map((file) => ({
            type: "resource_link",
            uri: context.fileAddress(company, table, record.id, file.name),
            name: file.name,
            mimeType: file.mimeType,
          })),
        ],
      };
    },
  );

  server.registerTool(
    "list_tasks",
    {
      title: "Your tasks",
      description: "The tasks given to you, soonest first.",
      inputSchema: {
        status: z.enum(["open", "done", "all"]).optional().describe("Which tasks (open when left out)."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async ({ status, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const which = status ?? "open";
      const tasks = company.tasks
        .filter((t) => which === "all" || t.status === which)
        // Soonest first; tasks without a day come last.
        .sort((a, b) => (a.due || "9999").localeCompare(b.due || "9999"));
      if (tasks.length === 0) return text(`No ${which === "all" ? "" : which + " "}tasks in ${company.name}.`);
      const lines = tasks.map(
        (t) => `#${t.id}  ${t.due || "no date"}  ${t.title}  [${t.priority}${t.status === "done" ? ", done" : ""}]`,
      );
      return text(`${company.name}:\n${lines.join("\n")}`);
    },
  );

  server.registerTool(
    "list_my_time",
    {
      title: "Your time this week",
      description: "The time you recorded this week, day by day, with the week's total.",
      inputSchema: {
        billable_only: z.boolean().optional().describe("Only time you can bill a customer for."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async ({ billable_only: billableOnly, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const entries = company.time.filter((e) => !billableOnly || e.billable);
      if (entries.length === 0) return text(`No time recorded in ${company.name} this week.`);
      const total = entries.reduce((sum, e) => sum + e.hours, 0);
      const lines = entries.map(
        (e) => `${e.date}  ${e.hours.toFixed(2)} h  ${e.project}${e.billable ? "" : " (not billable)"}  ${e.note}`,
      );
      return text(`${company.name}, this week:\n${lines.join("\n")}\nTotal: ${total.toFixed(2)} h`);
    },
  );

  server.registerTool(
    "find_invoices",
    {
      title: "Find invoices",
      description: "Invoices by status, customer and amount.",
      inputSchema: {
        status: z.enum(["draft", "sent", "paid", "overdue"]).optional().describe("Only invoices in this state."),
        customer: z.string().optional().describe("Part of the customer's name."),
        min_total: z.number().optional().describe("Only invoices of at least this amount."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async ({ status, customer, min_total: minTotal, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const found = company.tables.invoices.records.filter(
        (inv) =>
          (status === undefined || inv.status === status) &&
          (customer === undefined || customerName(company, inv.customer).toLowerCase().includes(customer.toLowerCase())) &&
          (minTotal === undefined || inv.total >= minTotal),
      );
      if (found.length === 0) return text(`No invoices in ${company.name} match.`);
      const lines = found.map(
        (inv) => `${inv.id}  ${inv.status.padEnd(7)}  ${money(company, inv.total).padStart(12)}  ${customerName(company, inv.customer)}`,
      );
      const total = found.reduce((sum, inv) => sum + inv.total, 0);
      return text(
        `${company.name}:\n${lines.join("\n")}\n${found.length} invoice${found.length === 1 ? "" : "s"}, ${money(company, total)} in all.`,
      );
    },
  );

  server.registerTool(
    "sales_chart",
    {
      title: "Sales chart",
      description: "A bar chart of invoiced amounts per month, as a picture.",
      inputSchema: {
        months: z.number().int().min(1).max(12).optional().describe("How many months back (3 when left out)."),
        company: companyParameter,
      },
      annotations: READS,
    },
    async ({ months, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const order = ["Oct", "Nov", "Dec"];
      const shown = order.slice(-(months ?? 3));
      const totals = shown.map((m) =>
        company.tables.invoices.records.filter((inv) => inv.month === m).reduce((sum, inv) => sum + inv.total, 0),
      );
      const summary = shown.map((m, i) => `${m} ${money(company, totals[i])}`).join(", ");
      return {
        content: [
          { type: "text", text: `${company.name}, invoiced per month: ${summary}.` },
          { type: "image", mimeType: "image/png", data: barChartPng(totals).toString("base64") },
        ],
      };
    },
  );

  server.registerTool(
    "create_task",
    {
      title: "Add a task",
      description: "Adds a task to your list.",
      inputSchema: {
        title: z.string().min(1).describe("What is to be done."),
        due: z.string().optional().describe("The day it is due, as YYYY-MM-DD."),
        priority: z.enum(["low", "normal", "high"]).optional().describe("normal when left out."),
        estimate_hours: z.number().min(0).optional().describe("How long you think it takes."),
        tags: z.array(z.string()).optional().describe("Labels; give the flag once per label."),
        company: companyParameter,
      },
      annotations: CHANGES,
    },
    async ({ title, due, priority, estimate_hours: estimate, tags, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      if (due !== undefined && !/^\d{4}-\d{2}-\d{2}$/.test(due)) {
        return failure(`The due day "${due}" is not a date such as 2026-12-24.`);
      }
      const id = Math.max(0, ...company.tasks.map((t) => t.id)) + 1;
      const task = { id, title, due: due ?? "", priority: priority ?? "normal", status: "open", tags: tags ?? [] };
      company.tasks.push(task);
      const details = [
        `priority ${task.priority}`,
        task.due ? `due ${task.due}` : "",
        estimate !== undefined ? `about ${estimate} h` : "",
        task.tags.length ? `tags ${task.tags.join(", ")}` : "",
      ].filter(Boolean);
      return text(`Added task #${id} in ${company.name}: ${title} (${details.join(", ")}).`);
    },
  );

  server.registerTool(
    "complete_task",
    {
      title: "Mark a task done",
      description: "Marks one of your tasks as done.",
      inputSchema: {
        task_id: z.number().int().describe("The task's number, as list_tasks shows it."),
        company: companyParameter,
      },
      annotations: { ...CHANGES, idempotentHint: true },
    },
    async ({ task_id: taskId, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      const task = company.tasks.find((t) => t.id === taskId);
      if (!task) return failure(`${company.name} has no task #${taskId}. See them with list_tasks.`);
      task.status = "done";
      return text(`Task #${taskId} is done: ${task.title}.`);
    },
  );

  server.registerTool(
    "log_time",
    {
      title: "Record time",
      description: "Records time you spent on a job or order.",
      inputSchema: {
        project: z.string().describe("The job or order, such as P-7, or admin."),
        hours: z.number().describe("Hours spent, such as 1.5."),
        billable: z.boolean().optional().describe("Whether the customer pays for it (true when left out)."),
        note: z.string().optional().describe("What you did."),
        company: companyParameter,
      },
      annotations: CHANGES,
    },
    async ({ project, hours, billable, note, company: wanted }) => {
      const { company, error } = pickCompany(companies, wanted);
      if (error) return error;
      if (!(hours > 0 && hours <= 24)) return failure(`Hours must be more than 0 and at most 24, not ${hours}.`);
      const entry = {
        date: new Date().toISOString().slice(0, 10),
        project,
        hours,
        billable: billable ?? true,
        note: note ?? "",
      };
      company.time.push(entry);
      return text(
        `Recorded ${hours.toFixed(2)} h on ${project} in ${company.name}${entry.billable ? "" : " (not billable)"}.`,
      );
    },
  );

  server.registerTool(
    "update_record",
    {
      title: "Change a record",
      description: "Changes fields of one record. Give the new values as a JSON object.",
      inputSchema: {
        table: z.string().describe("The table, such as customers."),
        record_id: z.string().describe("The record's number."),
        fields: z.record(z.string(), z.unknown()).describe('The fields to change, such as {"phone": "0113 496 0999"}.'),
        company: companyParameter,
      },
      annotations: CHANGES,
    },
    async (args) => {
      const { table, fields } = args;
      const { company, record, error } = pickCompanyRecord(companies, args);
      if (error) return error;
      const names = Object.keys(fields);
      if (names.length === 0) return failure("Give at least one field to change.");
      for (const name of names) {
        if (name === "id" || !(name in record)) {
          const allowed = Object.keys(record).filter((f) => f !== "id").join(", ");
          return failure(`${table} ${record.id} has no field "${name}" that can be changed. Its fields: ${allowed}.`);
        }
        if (typeof fields[name] !== typeof record[name]) {
          return failure(`The field "${name}" takes a ${typeof record[name]}, not ${JSON.stringify(fields[name])}.`);
        }
      }
      Object.assign(record, fields);
      return text(`Changed ${names.join(", ")} of ${table} ${record.id} in ${company.name}.`);
    },
  );
}
