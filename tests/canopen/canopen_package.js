'use strict';
// The npm package "canopen" as the set-up step installs it: without running
// package scripts. Its CRC helper is a native addon that such an install
// leaves unbuilt; only block transfers use it, and the node under test refuses
// those, so a plain CRC-16 (polynomial 0x1021, MSB first) stands in for it.

const crcPath = require.resolve('node-crc', { paths: [__dirname] });
require.cache[crcPath] = {
    id: crcPath,
    filename: crcPath,
    loaded: true,
    exports: {
        crc(bits, reflectIn, poly, init, xorOut, reflectOut, r1, r2, data) {
            let crc = init & 0xFFFF;
            for (const byte of data) {
                crc ^= byte << 8;
                for (let i = 0; i < 8; ++i)
                    crc = (crc & 0x8000) ? ((crc << 1) ^ poly) & 0xFFFF : (crc << 1) & 0xFFFF;
            }
            const out = Buffer.alloc(2);
            out.writeUInt16BE((crc ^ xorOut) & 0xFFFF);
            return out;
        },
    },
};

module.exports = require(require.resolve('canopen', { paths: [__dirname] }));
