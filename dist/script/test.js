// Optional start-up hook: the start-up script loads this file once the document is ready.
// It defines nothing in this build.
