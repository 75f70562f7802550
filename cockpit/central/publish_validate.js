function (newDoc, oldDoc, userCtx) {
  var rule = __RULE__;
  if (rule.writers.indexOf(userCtx.name) !== -1) {
    return;
  }
  var press = rule.press;
  if (press === "") {
    var id = String(newDoc._id);
    press = id.indexOf(rule.registry_prefix) === 0 ? id.substring(rule.registry_prefix.length) : "";
    if (press !== "" && userCtx.name === rule.account_prefix + press) {
      return;
    }
  }
  throw({forbidden: press === "" ? "only the shop's setup admin writes here" : "only the press " + press + " publishes here"});
}
