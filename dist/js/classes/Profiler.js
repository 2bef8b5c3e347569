// Profiler: a begin/end stopwatch that logs the elapsed milliseconds.
var Profiler = {
  startTime: undefined,
  beginTime: function () {
    this.startTime = Date.now();
  },
  endTime: function () {
    if (this.startTime === undefined) {
      console.log('Undefined time stamp');
      return;
    }
    console.log('Execution time: ' + (Date.now() - this.startTime));
    this.startTime = undefined;
  }
};
