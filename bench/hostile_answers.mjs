// A JSON-RPC service on 127.0.0.1 that answers with about 10 MB made of one small value repeated,
// the shapes that cost a JSON reader the most memory for their size, and a small answer of one
// tool (shape "small") to show what velnor takes besides. It prints its port, then serves
// POST /<shape>/<which>/api/mcp:
//   which = tools: tools/list answers with a catalogue whose tools are the repeated values
//   which = call:  tools/list lists one tool, "dump", and tools/call answers with a result whose
//                  "data" member is an array of the repeated values
// Usage: node bench/hostile_answers.mjs [bytes]   (the size of each answer, default 10,000,000,
//        which is under velnor's 10 MiB limit)
import http from "node:http";

const target = Number(process.argv[2] ?? 10_000_000);

// Each shape as the text of one repeated value; nesting stops a few levels short of velnor's limit
// of 1000 so that the envelope around it fits.
const depth = 990;
const shapes = {
  empty_objects: "{}",
  empty_arrays: "[]",
  one_character_strings: '"a"',
  small_numbers: "1",
  nesting_at_the_limit: "[".repeat(depth) + "]".repeat(depth),
  // Seven arrays of small numbers that fill the answer between them: long runs that close one
  // after another while the reader holds those before them.
  seven_number_arrays: "[" + "1,".repeat(Math.floor(target / 14) - 60) + "1]",
};

// The repeated values as a JSON array that makes the whole answer `target` bytes long, or a few
// bytes shorter.
function filler(value, envelope) {
  const room = target - envelope - 2;
  const count = Math.max(1, Math.floor((room + 1) / (value.length + 1)));
  return "[" + new Array(count).fill(value).join(",") + "]";
}

function answer(id, resultBefore, value, resultAfter) {
  const before = `{"jsonrpc":"2.0","id":${JSON.stringify(id)},"result":${resultBefore}`;
  const after = `${resultAfter}}`;
  return before + filler(value, before.length + after.length) + after;
}

const cache = new Map();
function body(shape, which, method, id) {
  if (shape === "small") {
    const tool = { name: "dump", title: "Dump", inputSchema: { type: "object" } };
    const result = method === "tools/list" ? { tools: [tool] } : { content: [{ type: "text", text: "dump" }] };
    return JSON.stringify({ jsonrpc: "2.0", id, result });
  }
  const value = shapes[shape];
  if (value === undefined) return null;
  if (which === "tools" && method === "tools/list") {
    const key = `${shape}/tools`;
    if (!cache.has(key)) cache.set(key, answer(1, '{"tools":', value, "}"));
    return cache.get(key).replace('"id":1', `"id":${JSON.stringify(id)}`);
  }
  if (which === "call" && method === "tools/list") {
    return JSON.stringify({ jsonrpc: "2.0", id, result: { tools: [{ name: "dump", inputSchema: { type: "object" } }] } });
  }
  if (which === "call" && method === "tools/call") {
    const key = `${shape}/call`;
    if (!cache.has(key)) {
      cache.set(key, answer(1, '{"content":[{"type":"text","text":"dump"}],"data":', value, "}"));
    }
    return cache.get(key).replace('"id":1', `"id":${JSON.stringify(id)}`);
  }
  return null;
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on("data", (chunk) => chunks.push(chunk));
  req.on("end", () => {
    const match = /^\/([a-z_]+)\/(tools|call)\/api\/mcp$/.exec(req.url ?? "");
    let request = null;
    try {
      request = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch {
      request = null;
    }
    const text = match && request ? body(match[1], match[2], request.method, request.id) : null;
    if (text === null) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("no such answer\n");
      return;
    }
    res.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
    res.end(text);
  });
});
server.listen(0, "127.0.0.1", () => {
  console.log(server.address().port);
});
