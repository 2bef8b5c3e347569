// Speed trial: adds 1000 switches, one every interval tick, and logs the time each took.
var script_1000components = (function () {
  'use strict';
  var COUNT = 1000;
  function run(app, done) {
    var made = 0;
    var timer = window.setInterval(function () {
      var t0 = Date.now();
      var node = app.addComponent({ type: 'switch', name: 'Switch ' + (made + 1) });
      console.log('switch ' + (made + 1) + ': ' + (Date.now() - t0) + ' ms');
      made++;
      if (!node || made >= COUNT) {
        window.clearInterval(timer);
        if (typeof app.refreshViews === 'function') app.refreshViews();
        if (done) done(made);
      }
    }, 1);
    return timer;
  }
  return { run: run, COUNT: COUNT, timer: window.zelManager ? run(window.application) : null };
})();
