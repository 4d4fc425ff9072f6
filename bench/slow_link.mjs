// A TCP relay on 127.0.0.1 that delays everything by a set time in each direction, so that the
// benchmark shows what round trips cost over a link to a service some way off. Bytes keep their
// order (equal delays fire in order), and the end of a stream is delayed like its data.
// Usage: node slow_link.mjs <service port> <delay ms each way>; prints its own port.
import net from "node:net";

const [servicePort, delayText] = process.argv.slice(2);
const delay = Number(delayText);

function forward(from, to) {
  from.on("data", (bytes) => setTimeout(() => to.write(bytes), delay));
  from.on("end", () => setTimeout(() => to.end(), delay));
  from.on("error", () => to.destroy());
}

const server = net.createServer((client) => {
  client.setNoDelay(true);
  const service = net.connect(Number(servicePort), "127.0.0.1", () => service.setNoDelay(true));
  forward(client, service);
  forward(service, client);
});
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
