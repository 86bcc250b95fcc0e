// The Firebase web application the pages sign in with. These identify the product's
// project and are public by design (the web API key is not a secret); the shipped
// build replaces them with the product's values.
export interface FirebaseWebConfig {
  projectId: string;
  appId: string;
  apiKey: string;
  authDomain: string;
  firestoreDatabaseId: string;
  storageBucket: string;
  messagingSenderId: string;
  measurementId: string;
}

export const firebaseWebConfig: FirebaseWebConfig = Object.freeze({
  projectId: 'norvalesk-app',
  appId: '1:000000000000:web:0000000000000000000000',
  apiKey: 'AIzaSyNorvaleskPlaceholderWebApiKey0000',
  authDomain: 'norvalesk-app.firebaseapp.com',
  firestoreDatabaseId: '(default)',
  storageBucket: 'norvalesk-app.firebasestorage.app',
  messagingSenderId: '000000000000',
  measurementId: 'G-0000000000',
});
