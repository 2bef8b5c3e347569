// Feeds received parameter events to the event log and then to its listeners.
function EventLoggerController(logger, componentName) {
    this.logger = logger || new EventLogger();
    this.componentName = componentName;
    this.listeners = [];
}

EventLoggerController.prototype.add = function (event) {
    var added = this.logger.add(event, this.componentName);
    if (!added) return false;
    var listeners = this.listeners.slice();
    for (var i = 0; i < listeners.length; i++) {
        try { listeners[i](event, this.logger.getEvents()); } catch (e) { console.error(e); }
    }
    return true;
};

EventLoggerController.prototype.clear = function () { this.logger.clear(); };

EventLoggerController.prototype.addEventListener = function (fn) {
    if (typeof fn === "function" && this.listeners.indexOf(fn) < 0) this.listeners.push(fn);
};

EventLoggerController.prototype.removeEventListener = function (fn) {
    var i = this.listeners.indexOf(fn);
    if (i >= 0) this.listeners.splice(i, 1);
};
