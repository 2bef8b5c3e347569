// The last parameter events from the server, newest first.
function EventLogger(limit) {
    this.limit = limit === undefined ? 1000 : limit;
    this.events = [];
}

EventLogger.stamp = function (ms) {
    var d = new Date(ms);
    return d.getFullYear() + "-" + (d.getMonth() + 1) + "-" + d.getDate() + " " + d.getHours() + ":" + d.getMinutes();
};

// Stamps the event with `datetime` and `ParameterName`; `componentName(UId)` answers the name or undefined.
// An event for no known component is dropped (false).
EventLogger.prototype.add = function (event, componentName) {
    if (!event) return false;
    var name = componentName(event.ParameterID);
    if (name === undefined) return false;
    event.datetime = EventLogger.stamp(ZelIds.now());
    event.ParameterName = name;
    this.events.unshift(event);
    if (this.events.length > this.limit) this.events.length = this.limit;
    return true;
};

EventLogger.prototype.clear = function () { this.events = []; };
EventLogger.prototype.getEvents = function () { return this.events; };
