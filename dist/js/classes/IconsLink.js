// Icon links between components: a component whose parameter iconsLinkToComponentUID names another
// component shows that component's icons, position by position. Also the copy and paste of icons.
//
// IconsLink.install(env) before use; env: {model (the project model), publish(topic, args)}.
// Icons are set through the component parameter topic; the view of the selected component is refreshed.
var IconsLink = (function () {
    var KEY = "iconsLinkToComponentUID";
    var env = null;
    var copied = null;     // {uid, name, icons, linkable}
    var pushing = false;

    function component(x) {
        return x instanceof Node ? x.data : x;
    }

    function nodeOf(uid) {
        return env.model.getComponentByUid(uid);
    }

    function linkValue(c) {
        var v = c.getParamVal(KEY);
        var n = typeof v === "number" ? v : parseInt(v, 10);
        return n > 0 ? v : undefined;
    }

    function icons(c) {
        var list = c.getParamVal("icons");
        return Array.isArray(list) ? list : [];
    }

    // The target keeps its count of icons and every status; position i takes the source's icon i.
    function byPosition(target, source) {
        return target.map(function (icon, i) {
            if (i >= source.length || !source[i] || typeof source[i] !== "object") return ModelCopy.deep(icon);
            var copy = ModelCopy.deep(source[i]);
            var status = icon && typeof icon === "object" ? icon.status : undefined;
            if (status === undefined) delete copy.status; else copy.status = status;
            return copy;
        });
    }

    function canonical(v) {
        if (Array.isArray(v)) return "[" + v.map(canonical).join(",") + "]";
        if (v && typeof v === "object") {
            return "{" + Object.keys(v).sort().map(function (k) { return JSON.stringify(k) + ":" + canonical(v[k]); }).join(",") + "}";
        }
        return JSON.stringify(v);
    }

    function setParameter(c, key, value) {
        env.publish(Topics.of(Topics.MODEL_COMPONENT_PARAMETER, c.id), [c, key, value]);
        var selected = env.model.getSelectComponent();
        if (selected && component(selected) === c) env.publish(Topics.of(Topics.VIEW_COMPONENT_PARAMETER, c.id), [c, key]);
    }

    function allComponents() {
        var out = [];
        env.model.walkComponents(function (n) { out.push(n.data); });
        return out;
    }

    function linkedTo(c) {
        return allComponents().filter(function (x) { return x !== c && source(x) === c; });
    }

    function source(x) {
        var c = component(x);
        if (!c) return undefined;
        var v = linkValue(c);
        if (v === undefined) return undefined;
        var node = nodeOf(v);
        var target = node ? node.data : undefined;
        if (!target || target === c || linkValue(target) !== undefined) return undefined;
        return target;
    }

    // Pushes the source's icons to every component linked to it.
    function push(src) {
        var was = pushing;
        pushing = true;
        try {
            linkedTo(src).forEach(function (x) { setParameter(x, "icons", byPosition(icons(x), icons(src))); });
        } finally {
            pushing = was;
        }
    }

    function copiedComponent() {
        if (!copied) return undefined;
        var node = nodeOf(copied.uid);
        return node ? node.data : undefined;
    }

    function linkSource(x) {
        var c = component(x);
        if (!copied || !copied.linkable) return undefined;
        var from = copiedComponent();
        if (!from) return undefined;
        var root = source(from) || from;
        return root === c ? undefined : root;
    }

    function unlink(x) {
        var c = component(x);
        setParameter(c, KEY, -1);
    }

    return {
        install: function (e) { env = e; copied = null; pushing = false; },

        copy: function (x) {
            var c = component(x);
            copied = { uid: c.UId, name: c.getParamVal("name"), icons: ModelCopy.deep(icons(c)), linkable: true };
        },

        hasCopy: function () { return copied !== null; },

        source: source,

        linkSource: linkSource,

        // What a paste ("paste") or a link ("link") would give: {name, icons, changed: [bool per position]}.
        preview: function (x, mode) {
            var c = component(x);
            var from, name;
            if (mode === "link") {
                var root = linkSource(c);
                if (!root) return undefined;
                from = icons(root);
                name = root.getParamVal("name");
            } else {
                if (!copied) return undefined;
                from = copied.icons;
                name = copied.name;
            }
            var before = icons(c);
            var after = byPosition(before, from);
            return {
                name: name,
                icons: after,
                changed: after.map(function (icon, i) { return canonical(icon) !== canonical(before[i]); })
            };
        },

        paste: function (x) {
            var c = component(x);
            if (!copied) return false;
            if (linkValue(c) !== undefined) unlink(c);
            setParameter(c, "icons", byPosition(icons(c), copied.icons));
            return true;
        },

        pasteLink: function (x) {
            var c = component(x);
            var root = linkSource(c);
            if (!root) return false;
            var followers = linkedTo(c);
            setParameter(c, KEY, root.UId);
            followers.forEach(function (f) { setParameter(f, KEY, root.UId); });
            push(root);
            return true;
        },

        unlink: unlink,

        // After an icon edit: a linked component passes it to its source, which pushes to all its links.
        changed: function (x) {
            if (pushing) return;
            var c = component(x);
            var root = source(c) || c;
            pushing = true;
            try {
                if (root !== c) setParameter(root, "icons", byPosition(icons(root), icons(c)));
                push(root);
            } finally {
                pushing = false;
            }
        },

        // Before a removal: components linked to it are unlinked; a copy of it can no longer be linked.
        removed: function (x) {
            var c = component(x);
            linkedTo(c).forEach(unlink);
            if (copied && String(copied.uid) === String(c.UId)) copied.linkable = false;
        },

        // After a load: chains followed to their end, loops and missing targets unlinked.
        repair: function () {
            var nodes = [];
            env.model.walkComponents(function (n) { nodes.push(n); });
            ProjectJSON.repairIconLinks(env.model, nodes);
        },

        byPosition: byPosition
    };
})();
