// A TLS terminator on 127.0.0.1 in front of a plain-HTTP service, so that the benchmark measures
// HTTPS as users meet it. Nagle is off on both sides: with it, delayed acknowledgements would add
// about 40 ms to every request of every client, which would hide what the clients themselves cost.
// Usage: node tls_terminator.mjs <certificate.pem> <key.pem> <service port>; prints its own port.
import { readFileSync } from "node:fs";
import net from "node:net";
import tls from "node:tls";

const [certFile, keyFile, servicePort] = process.argv.slice(2);
const server = tls.createServer(
  { cert: readFileSync(certFile), key: readFileSync(keyFile) },
  (client) => {
    client.setNoDelay(true);
    const service = net.connect(Number(servicePort), "127.0.0.1", () => service.setNoDelay(true));
    client.pipe(service);
    service.pipe(client);
    client.on("error", () => service.destroy());
    service.on("error", () => client.destroy());
  },
);
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
