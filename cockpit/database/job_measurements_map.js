function (doc) { if (doc.type === "measurement") { emit(doc.Number, {n: doc.RealNumber || doc.Number, ts: doc.Timestamp, s: doc.Side}); } }
