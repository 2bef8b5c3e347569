// ThemeManager (presenter.theme): the editor's look. Reads the theme registry, paints a theme and its
// colour scheme on the root element, follows the system's colour scheme, keeps the last theme in local
// storage for the boot page and stores the user's choice in the preferences.
// `env`: {window, preferences (getParameter, setParameter), readJSON(url) (value or undefined),
// publish(topic, data)}; readJSON and publish default to the page's jQuery helpers.
function ThemeManager(env) {
    env = env || {};
    this.win = env.window || window;
    this.preferences = env.preferences;
    var $ = this.win.jQuery;
    this.readJSON = env.readJSON || function (url) { return $.getSyncJSON(url); };
    this.publish = env.publish || function (topic, data) { $.publish(topic, data); };
    this.m_aRegistry = ThemeManager.FALLBACK.map(ThemeManager.copy);
    this.m_oTheme = undefined;
    this.m_sScheme = "system";
    this.m_aQueries = [];
    this.m_sSystem = undefined;
}

ThemeManager.REGISTRY = "./css/themes/themes.json";
ThemeManager.STORAGE_KEY = "zel-theme";
ThemeManager.LINK_ID = "zel-theme-style";
ThemeManager.TOPIC_CHANGED = "/view/theme/changed";
ThemeManager.SCHEMES = ["system", "dark", "light"];
ThemeManager.FALLBACK = [{ id: "old", name: "Old", widgets: false, flatIcons: false, schemes: false }];
ThemeManager.FLAGS = ["widgets", "flatIcons", "schemes"];

ThemeManager.copy = function (entry) {
    var out = { id: entry.id, name: entry.name };
    if (entry.file) out.file = entry.file;
    ThemeManager.FLAGS.forEach(function (flag) { out[flag] = entry[flag] === true; });
    return out;
};

// The registry's usable entries (an id text each), or null when there are none.
ThemeManager.entries = function (list) {
    if (!Array.isArray(list)) return null;
    var seen = Object.create(null);
    var out = [];
    list.forEach(function (e) {
        if (!e || typeof e !== "object" || typeof e.id !== "string" || e.id === "" || seen[e.id]) return;
        if (e.file !== undefined && typeof e.file !== "string") return;
        seen[e.id] = true;
        out.push(ThemeManager.copy({ id: e.id, name: typeof e.name === "string" ? e.name : e.id, file: e.file,
            widgets: e.widgets, flatIcons: e.flatIcons, schemes: e.schemes }));
    });
    return out.length ? out : null;
};

ThemeManager.prototype.init = function () {
    var list = null;
    try {
        list = ThemeManager.entries(this.readJSON(ThemeManager.REGISTRY));
    } catch (e) {
        list = null;
    }
    if (!list) {
        console.error('Themes registry "' + ThemeManager.REGISTRY + '" not loaded');
        list = ThemeManager.FALLBACK.map(ThemeManager.copy);
    }
    this.m_aRegistry = list;
    this.followSystem();
    this.apply(this.preference("theme"), false, this.preference("themeScheme"));
};

ThemeManager.prototype.preference = function (key) {
    return this.preferences ? this.preferences.getParameter(key) : undefined;
};

// A change of the system's light or dark preference repaints a theme that follows it.
ThemeManager.prototype.followSystem = function () {
    var win = this.win;
    if (this.m_aQueries.length || typeof win.matchMedia !== "function") return;
    var self = this;
    this.m_sSystem = this.systemScheme();
    this.onSystemChange = function () {
        var now = self.systemScheme();
        if (now === self.m_sSystem) return;
        self.m_sSystem = now;
        if (self.m_sScheme === "system" && self.m_oTheme && self.m_oTheme.schemes) {
            self.apply(self.m_oTheme.id, false);
        }
    };
    ["(prefers-color-scheme: dark)", "(prefers-color-scheme: light)"].forEach(function (q) {
        var mql = win.matchMedia(q);
        if (!mql) return;
        if (typeof mql.addEventListener === "function") mql.addEventListener("change", self.onSystemChange);
        else if (typeof mql.addListener === "function") mql.addListener(self.onSystemChange);
        self.m_aQueries.push(mql);
    });
};

ThemeManager.prototype.destroy = function () {
    var self = this;
    this.m_aQueries.forEach(function (mql) {
        if (typeof mql.removeEventListener === "function") mql.removeEventListener("change", self.onSystemChange);
        else if (typeof mql.removeListener === "function") mql.removeListener(self.onSystemChange);
    });
    this.m_aQueries = [];
};

// "light" when the system prefers a light scheme and not a dark one; "dark" otherwise, also when it
// tells nothing.
ThemeManager.prototype.systemScheme = function () {
    var win = this.win;
    if (typeof win.matchMedia !== "function") return "dark";
    var matches = function (q) {
        try {
            var m = win.matchMedia(q);
            return !!(m && m.matches);
        } catch (e) {
            return false;
        }
    };
    return matches("(prefers-color-scheme: light)") && !matches("(prefers-color-scheme: dark)") ? "light" : "dark";
};

ThemeManager.prototype.list = function () { return this.m_aRegistry.map(ThemeManager.copy); };

ThemeManager.prototype.get = function (id) {
    for (var i = 0; i < this.m_aRegistry.length; i++) {
        if (this.m_aRegistry[i].id === id) return ThemeManager.copy(this.m_aRegistry[i]);
    }
    return undefined;
};

ThemeManager.prototype.current = function () { return this.m_oTheme ? this.m_oTheme.id : undefined; };

ThemeManager.prototype.schemes = function () { return ThemeManager.SCHEMES.slice(); };

ThemeManager.prototype.scheme = function () { return this.m_sScheme; };

ThemeManager.prototype.resolvedScheme = function (theme) {
    theme = theme || this.m_oTheme;
    if (!theme || !theme.schemes) return "dark";
    if (this.m_sScheme === "system") return this.systemScheme();
    return this.m_sScheme;
};

ThemeManager.prototype.apply = function (id, store, scheme) {
    var theme = this.get(id) || ThemeManager.copy(this.m_aRegistry[0]);
    if (ThemeManager.SCHEMES.indexOf(scheme) >= 0) this.m_sScheme = scheme;
    this.m_oTheme = theme;
    var painted = this.resolvedScheme(theme);
    var loading = this.applyStyleSheet(theme);

    var root = this.win.document.documentElement;
    root.setAttribute("data-theme", theme.id);
    root.setAttribute("data-scheme", painted);
    root.classList.toggle("zm-themed", theme.widgets);
    root.classList.toggle("zm-flat-icons", theme.flatIcons);

    var record = { id: theme.id, file: theme.file || "", widgets: theme.widgets, flatIcons: theme.flatIcons,
        schemes: theme.schemes, scheme: this.m_sScheme };
    try {
        this.win.localStorage.setItem(ThemeManager.STORAGE_KEY, JSON.stringify(record));
    } catch (e) { /* the boot page paints the token defaults until the next apply */ }

    if (store && this.preferences) {
        if (this.preferences.getParameter("theme") !== theme.id) this.preferences.setParameter("theme", theme.id);
        if (this.preferences.getParameter("themeScheme") !== this.m_sScheme) {
            this.preferences.setParameter("themeScheme", this.m_sScheme);
        }
    }
    if (!loading) this.publish(ThemeManager.TOPIC_CHANGED, [theme]);
    return theme;
};

// Points the theme's link at its file (true while a new sheet loads; the change is published once it
// has), or removes the link for a theme made of the token defaults.
ThemeManager.prototype.applyStyleSheet = function (theme) {
    var doc = this.win.document;
    var link = doc.getElementById(ThemeManager.LINK_ID);
    if (!theme.file) {
        if (link) link.parentNode.removeChild(link);
        return false;
    }
    if (!link) {
        link = doc.createElement("link");
        link.id = ThemeManager.LINK_ID;
        link.rel = "stylesheet";
    }
    var loading = false;
    if (link.getAttribute("href") !== theme.file) {
        loading = true;
        var self = this;
        var done = function () {
            link.removeEventListener("load", done);
            link.removeEventListener("error", done);
            if (link.getAttribute("href") === theme.file) self.publish(ThemeManager.TOPIC_CHANGED, [theme]);
        };
        link.addEventListener("load", done);
        link.addEventListener("error", done);
        link.setAttribute("href", theme.file);
    }
    // Last in the head, so that its rules come after every other sheet's.
    if (doc.head.lastElementChild !== link) doc.head.appendChild(link);
    return loading;
};
