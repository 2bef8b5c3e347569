// Deep copies and merges of project values. Keys that could reach an object's
// prototype ("__proto__", "constructor", "prototype") are never copied.
// Plain objects and arrays are copied; any other object (nodes, model objects) is shared.
var ModelCopy = (function () {
    // a list, not an object literal: in a literal "__proto__" sets the prototype instead of a key
    var UNSAFE = ["__proto__", "constructor", "prototype"];

    function isSafeKey(key) { return UNSAFE.indexOf(String(key)) < 0; }

    function isPlainObject(v) {
        if (v === null || typeof v !== "object") return false;
        var proto = Object.getPrototypeOf(v);
        return proto === null || proto === Object.prototype;
    }

    function deep(value) {
        if (Array.isArray(value)) {
            var arr = new Array(value.length);
            for (var i = 0; i < value.length; i++) arr[i] = deep(value[i]);
            return arr;
        }
        if (isPlainObject(value)) {
            var out = {};
            var keys = Object.keys(value);
            for (var k = 0; k < keys.length; k++) {
                if (!isSafeKey(keys[k])) continue;
                out[keys[k]] = deep(value[keys[k]]);
            }
            return out;
        }
        return value;
    }

    // Deep merge of the sources over the target, as the page's usual deep extend:
    // plain objects merge key by key, arrays and other values replace.
    function merge(target) {
        for (var s = 1; s < arguments.length; s++) {
            var src = arguments[s];
            if (src === null || typeof src !== "object") continue;
            var keys = Object.keys(src);
            for (var k = 0; k < keys.length; k++) {
                var key = keys[k];
                if (!isSafeKey(key)) continue;
                var v = src[key];
                if (v === undefined) continue;
                if (isPlainObject(v)) {
                    var base = isPlainObject(target[key]) ? target[key] : {};
                    target[key] = merge(base, v);
                } else {
                    target[key] = deep(v);
                }
            }
        }
        return target;
    }

    return { isSafeKey: isSafeKey, isPlainObject: isPlainObject, deep: deep, merge: merge };
})();
