// Ids of the project: ULIDs, version-4 UUIDs, short random codes and the save time.
// The clock and the random source can be replaced (tests use fixed ones).
var ZelIds = (function () {
    var CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    var HEX = "0123456789abcdef";

    function systemClock() { return Date.now(); }
    function systemRandom(bytes) {
        var c = (typeof crypto !== "undefined") ? crypto : (typeof window !== "undefined" ? window.crypto : undefined);
        if (!c || typeof c.getRandomValues !== "function") throw new Error("crypto.getRandomValues is not available");
        c.getRandomValues(bytes);
        return bytes;
    }

    var clock = systemClock;
    var random = systemRandom;

    // The system source is asked for a block at a time (each call is costly in the engine); bytes
    // handed out are wiped from the block. A replaced source is asked for every id.
    var POOL_SIZE = 4096;
    var pool = null;
    var poolAt = 0;

    function randomBytes(n) {
        var bytes = new Uint8Array(n);
        if (random !== systemRandom || n > POOL_SIZE) {
            random(bytes);
            return bytes;
        }
        if (pool === null || poolAt + n > pool.length) {
            pool = systemRandom(new Uint8Array(POOL_SIZE));
            poolAt = 0;
        }
        bytes.set(pool.subarray(poolAt, poolAt + n));
        pool.fill(0, poolAt, poolAt + n);
        poolAt += n;
        return bytes;
    }

    function now() { return clock(); }

    function ulid() {
        var time = Math.floor(now());
        var out = "";
        for (var i = 9; i >= 0; i--) {
            var mod = time % 32;
            out = CROCKFORD.charAt(mod) + out;
            time = (time - mod) / 32;
        }
        // 80 random bits as 16 base-32 digits: 5 bits per digit from 10 bytes.
        var bytes = randomBytes(10);
        var acc = 0, bits = 0, rnd = "";
        for (var b = 0; b < bytes.length; b++) {
            acc = (acc << 8) | bytes[b];
            bits += 8;
            while (bits >= 5) {
                bits -= 5;
                rnd += CROCKFORD.charAt((acc >> bits) & 31);
            }
            acc &= (1 << bits) - 1;
        }
        return out + rnd;
    }

    function uuid4() {
        var b = randomBytes(16);
        b[6] = (b[6] & 0x0f) | 0x40;
        b[8] = (b[8] & 0x3f) | 0x80;
        var s = "";
        for (var i = 0; i < 16; i++) {
            if (i === 4 || i === 6 || i === 8 || i === 10) s += "-";
            s += HEX.charAt(b[i] >> 4) + HEX.charAt(b[i] & 15);
        }
        return s;
    }

    function shortCode(length, base) {
        length = length === undefined ? 8 : length;
        base = base === undefined ? 36 : base;
        var digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ".slice(0, Math.max(2, Math.min(36, base)));
        var bytes = randomBytes(length);
        var out = "";
        for (var i = 0; i < length; i++) out += digits.charAt(bytes[i] % digits.length);
        return out;
    }

    function isoNow() { return new Date(now()).toISOString(); }

    return {
        ulid: ulid,
        uuid4: uuid4,
        shortCode: shortCode,
        now: now,
        isoNow: isoNow,
        randomBytes: randomBytes,
        setClock: function (fn) { clock = fn || systemClock; },
        setRandom: function (fn) { random = fn || systemRandom; pool = null; poolAt = 0; },
        isUlid: function (s) { return typeof s === "string" && /^[0-9A-HJKMNP-TV-Z]{26}$/.test(s); },
        isUuid4: function (s) {
            return typeof s === "string" && /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(s);
        }
    };
})();
