// node htmlparser2_driver.js NODE_DIR FILE: one timed parse of FILE with htmlparser2 (as
// installed in NODE_DIR by npm ci), for bench/compare.py. The bytes before the first byte 0
// become a Latin-1 string (one character a byte) before the clock starts; handlers do
// nothing but count open tags. Prints the same JSON line as bench_compare; its CPU time is
// the whole process's, so V8's own threads (the collector, the compiler) count too.
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

const [nodeDir, file] = process.argv.slice(2);
const { Parser } = createRequire(path.resolve(nodeDir) + '/')('htmlparser2');

let data = fs.readFileSync(file);
const zero = data.indexOf(0);
if (zero >= 0) data = data.subarray(0, zero);
const text = data.toString('latin1');

let tags = 0;
const start = process.hrtime.bigint();
const startCpu = process.cpuUsage();
const parser = new Parser({
  onopentag() { tags++; },
  onclosetag() {},
  ontext() {},
  oncomment() {},
  onprocessinginstruction() {},
});
parser.write(text);
parser.end();
const cpu = process.cpuUsage(startCpu);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const cpuSeconds = (cpu.user + cpu.system) / 1e6;
console.log(JSON.stringify({
  contender: 'htmlparser2', seconds, cpu_seconds: cpuSeconds, bytes: data.length, checksum: tags,
}));
