// The peer of `velnor search <words>`: the official MCP SDK client connects over Streamable HTTP
// (its initialize handshake is part of the cost), lists the tools, calls search_records and prints
// the text of the answer.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [server, key, ...words] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(`${server}/api/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${key}` } },
});
const client = new Client({ name: "bench-sdk-client", version: "1.0.0" });
await client.connect(transport);
const { tools } = await client.listTools();
if (!tools.some((tool) => tool.name === "search_records")) throw new Error("no search_records tool");
const result = await client.callTool({ name: "search_records", arguments: { query: words.join(" ") } });
const text = result.content.filter((item) => item.type === "text").map((item) => item.text);
process.stdout.write(`${text.join("\n\n")}\n`);
await client.close();
